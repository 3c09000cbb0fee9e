// The rows of an answer's first row set shown to an observer while they
// arrive: in order, in more than one step when the answer comes in pieces,
// and never for a set whose types the connection does not know yet or for
// any later set.
#include "support/fake_server.hpp"
#include "support/run.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace velmorine;
using namespace velmorine::pgsq;
using namespace velmorine::pgsq::testing;

namespace {

// Logs what it is shown and lets each step's rows go, as a converting
// observer does.
struct Watcher final : RowObserver {
  std::vector<std::vector<std::string>> begun;  // column names per begin
  std::vector<std::string> seen;                // the first cell of every row shown
  int steps = 0;
  std::size_t next = 0;
  void begin(const std::vector<PgColumn>& columns) override {
    std::vector<std::string> names;
    for (const auto& c : columns) names.push_back(c.name);
    begun.push_back(std::move(names));
  }
  void arrived(RawRows& rows) override {
    if (next == rows.size()) return;
    ++steps;
    for (; next < rows.size(); ++next) seen.emplace_back(rows[next].text(0));
    rows.release_before(next);
  }
};

// Start-up, then the answer to the one query in `pieces`, a pause between them.
awaitable<void> answer_in_pieces(tcp::socket s, std::vector<std::string> pieces) {
  co_await read_untyped(s);
  co_await send(s, auth_ok() + ready());
  co_await read_typed(s);
  for (auto& piece : pieces) {
    co_await send(s, std::move(piece));
    asio::steady_timer pause(s.get_executor(), std::chrono::milliseconds(20));
    co_await pause.async_wait(asio::use_awaitable);
  }
  s.shutdown(tcp::socket::shutdown_send);
  co_await drain(s);
}

std::string rows_from(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += data_row({std::to_string(i).c_str(), "some text"});
  return out;
}

}  // namespace

TEST(RowObserver, SeesTheFirstSetAsItArrives) {
  constexpr int kPieces = 4, kRows = 3000;
  std::vector<std::string> pieces;
  pieces.push_back(row_description({{"n", 23}, {"t", 25}}));
  for (int p = 0; p < kPieces; ++p) pieces.back() += rows_from(p * kRows, kRows), pieces.emplace_back();
  pieces.back() = command_complete("SELECT 12000") + row_description({{"later", 23}}) + data_row({"-1"}) +
                  command_complete("SELECT 1") + ready();
  FakeServer server([pieces](tcp::socket s) { return answer_in_pieces(std::move(s), pieces); });
  auto client = run(pgsq_connect([&] {
    PgsqConfig c = pgsq_config_default();
    c.host = "127.0.0.1";
    c.port = server.port();
    c.user = "u";
    c.ssl_mode = PostgresTlsMode::Disabled;
    return c;
  }()));
  ASSERT_TRUE(client) << client.error().message();
  Watcher watcher;
  auto results = run(simple_query(*client, "x", &watcher));
  ASSERT_TRUE(results) << results.error().message();

  ASSERT_EQ(watcher.begun, (std::vector<std::vector<std::string>>{{"n", "t"}}));
  EXPECT_GE(watcher.steps, kPieces);  // shown piece by piece, not once at the end
  ASSERT_EQ(watcher.seen.size(), static_cast<std::size_t>(kPieces * kRows));
  for (int i = 0; i < kPieces * kRows; ++i) ASSERT_EQ(watcher.seen[i], std::to_string(i));
  // Both sets are still in the result; the later one was never shown.
  ASSERT_EQ(results->size(), 4u);
  EXPECT_EQ(std::get<RowSet>((*results)[0]).rows.size(), static_cast<std::size_t>(kPieces * kRows));
  EXPECT_EQ(std::get<RowSet>((*results)[2]).rows[0].text(0), "-1");
}

TEST(RowObserver, ASetWhoseTypeNeedsALookupIsNotShown) {
  const std::string reply = row_description({{"n", 23}, {"odd", 987654}}) + rows_from(0, 3) +
                            command_complete("SELECT 3") + ready();
  FakeServer server([reply](tcp::socket s) { return answer_in_pieces(std::move(s), {reply}); });
  PgsqConfig c = pgsq_config_default();
  c.host = "127.0.0.1";
  c.port = server.port();
  c.user = "u";
  c.ssl_mode = PostgresTlsMode::Disabled;
  auto client = run(pgsq_connect(c));
  ASSERT_TRUE(client) << client.error().message();
  Watcher watcher;
  auto raw = run(execute_simple_query(*client, "x", &watcher));
  ASSERT_TRUE(raw) << raw.error().message();
  EXPECT_TRUE(watcher.begun.empty());
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_EQ(std::get<RawRowSet>(raw->front()).rows.size(), 3u);
}
