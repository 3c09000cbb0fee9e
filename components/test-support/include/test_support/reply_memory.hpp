// The two memory cases every HTTP engine's rows reader must hold, written once.
// The reply is `streamed` rows of one 1000-byte text "x…x" in column "s", and
// `query(port)` runs "SELECT s FROM t" against a LoopbackServer on that port
// (any task whose result has `rows` and `columns`, or an error with a
// message). Each case runs alone in a child process; the parent checks its
// peak resident size against the limit plus a quarter.
//
//   TEST(XReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
//     test_support::body_near_the_limit_stops_at_it(x_rows_of, x_query);
//   }
#pragma once

#include <cell/cell_value.hpp>
#include <http/client.hpp>
#include <test_support/alone_in_child.hpp>
#include <test_support/loopback_server.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmorine::test_support {

inline constexpr std::size_t kReplyMiB = 1 << 20;
// The limit, with a little for the process itself.
inline constexpr std::size_t kReplyMemoryAllowed = http::default_max_body_bytes / 4 * 5;

namespace detail {
inline void expect_child_peak_within_bound() {
  auto peak = peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kReplyMemoryAllowed) << *peak / kReplyMiB << " MiB";
}
}  // namespace detail

// A body 8 MiB short of the limit: refused once body and rows pass it.
template <class Streamed, class Query>
void body_near_the_limit_stops_at_it(Streamed streamed, Query query) {
  if (in_child()) {
    LoopbackServer server(streamed(http::default_max_body_bytes - 8 * kReplyMiB));
    auto out = run_task(query(server.port()));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  detail::expect_child_peak_within_bound();
}

// 240 MiB of rows, which with their body stay within the limit: all read.
template <class Streamed, class Query>
void body_and_rows_within_the_limit_are_read(Streamed streamed, Query query) {
  if (in_child()) {
    LoopbackServer server(streamed(240 * kReplyMiB));
    auto out = run_task(query(server.port()));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    ASSERT_EQ(out->columns.size(), 1u);
    EXPECT_EQ(out->columns[0].name, "s");
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  detail::expect_child_peak_within_bound();
}

}  // namespace velmorine::test_support
