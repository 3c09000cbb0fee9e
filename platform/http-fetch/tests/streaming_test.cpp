// Bodies read piece by piece, back-pressure, cancelling, and the bounds that
// keep forgotten requests from piling up.
#include "support/page_client.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velmorine::http_fetch::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The body bytes of a read_body reply and its end flag.
std::pair<std::string, int> split(const Outcome& chunk) {
  // Anything but a non-empty bytes reply gets the flag -1, which no real reply in these tests
  // carries, with the JSON value as text so that the failed check shows the error.
  if (chunk.kind != Outcome::Kind::bytes || chunk.bytes.empty()) return {"<" + chunk.value.dump() + ">", -1};
  // The flag is the last byte of the reply: "first" followed by 0 gives {"first", 0}, and a lone
  // byte 1 gives {"", 1}.
  return {std::string(chunk.bytes.begin(), chunk.bytes.end() - 1), chunk.bytes.back()};
}

// Polls every 10 ms until the condition holds or the limit has passed. The extra check at the end
// counts a condition that came true during the last sleep.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

TEST(Streaming, ChunkedBodyArrivesInPiecesWithTheEndFlagLast) {
  TestServer server;
  PageClient page{std::make_shared<Engine>()};
  auto head = page.fetch_and_send(get(server.url("/stream")));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  Rid rid = head.value["rid"].get<Rid>();

  // The server keeps "second" back until release(), so this read can return nothing beyond
  // "first", and the next one has to wait.
  EXPECT_EQ(split(page.call("http_fetch_read_body", {{"rid", rid}})), std::make_pair(std::string("first"), 0));
  // A read waits for data that is not there yet.
  auto pending = page.start("http_fetch_read_body", {{"rid", rid}});
  EXPECT_EQ(pending.wait_for(200ms), std::future_status::timeout);
  // One read may wait per request. The second is refused at once, and the first must go on waiting
  // undisturbed, as the checks after release() show.
  EXPECT_EQ(page.call("http_fetch_read_body", {{"rid", rid}}).error_text(),
            "a read of the body of HTTP request " + std::to_string(rid) + " is already waiting");
  server.release();
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  // The flag is still 0 because the server needs another release before it sends the closing
  // chunk. The end then arrives as a reply of its own, without data.
  EXPECT_EQ(split(pending.get()), std::make_pair(std::string("second"), 0));
  server.release();
  EXPECT_EQ(split(page.call("http_fetch_read_body", {{"rid", rid}})), std::make_pair(std::string(), 1));
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST(Streaming, ABodyCutShortDeliversWhatArrivedThenTheTransportError) {
  TestServer server;
  PageClient page{std::make_shared<Engine>()};
  auto head = page.fetch_and_send(get(server.url("/broken")));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  Rid rid = head.value["rid"].get<Rid>();
  std::string received;
  Outcome last;
  // The number of reads before the error is not fixed, so the pieces are added up. The bound of
  // ten stops the test if the error does not come, and a flag of 1 would mean that the cut was
  // taken for a proper end.
  for (int i = 0; i < 10; ++i) {
    last = page.call("http_fetch_read_body", {{"rid", rid}});
    if (last.kind != Outcome::Kind::bytes) break;
    auto [data, end] = split(last);
    received += data;
    ASSERT_EQ(end, 0);
  }
  EXPECT_EQ(received, "first");
  EXPECT_NE(last.error_text().find("transfer closed with outstanding read data remaining"), std::string::npos)
      << last.value.dump();
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST(Streaming, AnUnreadBodyPausesTheTransfer) {
  TestServer server;
  EngineOptions options;
  // The bound is 256 KiB against a body of 64 MiB, so a client that ignored it would be easy to
  // tell apart.
  options.max_buffered = 256 * 1024;
  PageClient page{std::make_shared<Engine>(options)};
  constexpr std::uint64_t size = 64ull * 1024 * 1024;
  auto head = page.fetch_and_send(get(server.url("/big/" + std::to_string(size))));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  // Gives the transfer time to run on if nothing pauses it; without this wait the comparison below
  // could pass just because little had been sent yet.
  std::this_thread::sleep_for(500ms);
  // What the server got out is the client's bound plus what the loopback
  // socket buffers hold, far from the whole body.
  EXPECT_LT(server.big_written.load(), size / 2);

  Rid rid = head.value["rid"].get<Rid>();
  std::uint64_t total = 0;
  bool pattern_ok = true;
  for (;;) {
    auto [data, end] = split(page.call("http_fetch_read_body", {{"rid", rid}}));
    ASSERT_GE(end, 0) << data;
    // A single reply may exceed the bound by up to 512 KiB, which allows 768 KiB per read.
    EXPECT_LE(data.size(), options.max_buffered + 512 * 1024);
    // The server writes the value p % 251 at offset p, and total + i is that offset, so total may
    // grow only after this loop. As 65536 % 251 is 25, a 64 KiB block that is lost or repeated
    // shifts the pattern and is noticed.
    for (std::size_t i = 0; i < data.size() && pattern_ok; ++i)
      pattern_ok = static_cast<unsigned char>(data[i]) == (total + i) % 251;
    total += data.size();
    if (end == 1) break;
  }
  EXPECT_TRUE(pattern_ok);
  EXPECT_EQ(total, size);
}

TEST(Streaming, CancelBeforeSendAndWhileSending) {
  TestServer server;
  PageClient page{std::make_shared<Engine>()};
  // Cancelling a request that was not sent removes it, so its id is unknown to the send that
  // follows.
  Rid unsent = page.create(get(server.url("/echo")));
  EXPECT_EQ(page.call("http_fetch_cancel", {{"rid", unsent}}).kind, Outcome::Kind::json);
  EXPECT_EQ(page.call("http_fetch_send", {{"rid", unsent}}).error_text(),
            "unknown HTTP request resource id: " + std::to_string(unsent));

  Rid slow = page.create(get(server.url("/slow")));
  // The /slow route sends no response head before a release, so the send stays pending and the
  // cancel meets it in mid-flight. The cancel itself answers null; the pending send gets the
  // error.
  auto sending = page.start("http_fetch_send", {{"rid", slow}});
  EXPECT_EQ(sending.wait_for(200ms), std::future_status::timeout);
  auto cancelled = page.call("http_fetch_cancel", {{"rid", slow}});
  EXPECT_EQ(cancelled.kind, Outcome::Kind::json);
  EXPECT_EQ(cancelled.value, nullptr);
  ASSERT_EQ(sending.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(sending.get().error_text(), "Request cancelled");
  // The server looks for a hang-up about every 20 ms, so the flag may be set a little after the
  // client has its answers.
  EXPECT_TRUE(eventually([&] { return server.slow_client_gone.load(); }));
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST(Streaming, CancelBodyMidStreamClosesTheConnection) {
  TestServer server;
  PageClient page{std::make_shared<Engine>()};
  auto head = page.fetch_and_send(get(server.url("/hold")));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  Rid rid = head.value["rid"].get<Rid>();
  auto [data, end] = split(page.call("http_fetch_read_body", {{"rid", rid}}));
  EXPECT_EQ(end, 0);
  // Several ticks may be joined in one read, as in "ticktick", so just the first four characters
  // are compared.
  EXPECT_EQ(data.substr(0, 4), "tick");
  auto waiting = page.start("http_fetch_read_body", {{"rid", rid}});
  // Whether that read got a tick already or still waits, cancelling ends it.
  EXPECT_EQ(page.call("http_fetch_cancel_body", {{"rid", rid}}).kind, Outcome::Kind::json);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  auto last = waiting.get();
  EXPECT_TRUE(last.kind == Outcome::Kind::bytes || last.error_text() == "Request cancelled") << last.value.dump();
  EXPECT_EQ(page.engine().open_requests(), 0u);
  EXPECT_TRUE(eventually([&] { return server.hold_client_gone.load(); }));
  EXPECT_EQ(page.call("http_fetch_read_body", {{"rid", rid}}).error_text(),
            "unknown HTTP request resource id: " + std::to_string(rid));
}

TEST(Streaming, ForgottenRequestsAreDroppedAndTheirNumberBounded) {
  TestServer server;
  EngineOptions options;
  options.idle_timeout = 300ms;
  options.max_open = 2;
  PageClient page{std::make_shared<Engine>(options)};
  // This unsent request and the unread one after it fill both places, so the third is refused.
  // That call has to come before the idle timeout of 300 ms frees a place again.
  Rid forgotten = page.create(get(server.url("/echo")));
  auto head = page.fetch_and_send(get(server.url("/hold")));  // a body nobody reads
  ASSERT_EQ(head.kind, Outcome::Kind::json);
  EXPECT_EQ(page.call("http_fetch", get(server.url("/echo"))).error_text(), "too many open HTTP requests (at most 2)");
  EXPECT_TRUE(eventually([&] { return page.engine().open_requests() == 0; }));
  EXPECT_EQ(page.call("http_fetch_send", {{"rid", forgotten}}).error_text(),
            "unknown HTTP request resource id: " + std::to_string(forgotten));
  // Dropping an idle request must also close its connection, which the server notices when a tick
  // can no longer be written.
  EXPECT_TRUE(eventually([&] { return server.hold_client_gone.load(); }));

  // A read that waits keeps its request alive however long it waits.
  auto stream = page.fetch_and_send(get(server.url("/stream")));
  Rid rid = stream.value["rid"].get<Rid>();
  EXPECT_EQ(split(page.call("http_fetch_read_body", {{"rid", rid}})).first, "first");
  auto waiting = page.start("http_fetch_read_body", {{"rid", rid}});
  // Waits for more than twice the idle timeout, so a request whose waiting read did not count as
  // use would be gone by now.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(page.engine().open_requests(), 1u);
  server.release();
  EXPECT_EQ(split(waiting.get()).first, "second");
  // Lets the server's handler past its second gate, so that it ends the body.
  server.release();
}

TEST(Streaming, ShutDownAnswersWaitingCallsAndRefusesNewOnes) {
  TestServer server;
  auto engine = std::make_shared<Engine>();
  PageClient page{engine};
  Rid rid = page.create(get(server.url("/slow")));
  auto sending = page.start("http_fetch_send", {{"rid", rid}});
  EXPECT_EQ(sending.wait_for(100ms), std::future_status::timeout);
  // The answer mode gives calls that still wait an error reply, so the pending send ends without
  // any help from the server.
  engine->shutdown(Engine::Pending::answer);
  ASSERT_EQ(sending.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(sending.get().error_text(), "the HTTP client has shut down");
  EXPECT_EQ(page.call("http_fetch", get(server.url("/echo"))).error_text(), "the HTTP client has shut down");
  EXPECT_EQ(engine->open_requests(), 0u);
  engine->shutdown(Engine::Pending::answer);  // again: nothing happens
  // Frees the /slow handler if it still waits; if it has already seen the hang-up, the release
  // stays unused.
  server.release();
}

}  // namespace
}  // namespace velmorine::http_fetch::testing
