// The test running now, run again on its own in a child process (this
// executable, filtered to that one test), so that the peak resident size read
// is its own and not what the parent process already holds. The child knows
// itself by the test's full name, so one variable serves every executable.
//
//   TEST(XReplyMemory, ALargeReplyIsRead) {
//     if (test_support::in_child()) {
//       ...the work whose memory counts...
//       return;
//     }
//     auto peak = test_support::peak_in_child();
//     ASSERT_TRUE(peak) << "the child failed";
//   }
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velmorine::test_support {

// Runs the test running now alone in a child told `child_case`: the child's
// peak resident size in bytes, or nothing when it could not start or failed.
std::optional<std::size_t> peak_in_child(const std::string& child_case = "1");

// In the child that peak_in_child started for the test running now: the case
// it was told; nothing in any other process or test.
std::optional<std::string> child_case();

inline bool in_child() { return child_case().has_value(); }

}  // namespace velmorine::test_support
