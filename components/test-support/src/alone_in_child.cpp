/*
 * Lets one test body play two parts, told apart by an environment variable holding the test's full
 * name and a case. The parent side hands that assignment to child_peak_rss, and the child side
 * reads the case back.
 */
#include <test_support/alone_in_child.hpp>
#include <test_support/child_peak.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace velmorine::test_support {

namespace {

constexpr const char* kAloneVariable = "VELMORINE_ALONE_IN_CHILD";

// "Suite.Name" of the test running now; empty outside a test.
std::string current_test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return {};
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

std::optional<std::size_t> peak_in_child(const std::string& child_case) {
  const std::string test = current_test_name();
  return child_peak_rss(test, {std::string(kAloneVariable) + "=" + test + ":" + child_case});
}

std::optional<std::string> child_case() {
  const char* value = std::getenv(kAloneVariable);
  const std::string key = current_test_name() + ":";
  // A key of size 1 is the bare colon, meaning no test is running. For test Mem.Big the value
  // Mem.Big:large gives large, while another test's value gives nullopt.
  if (!value || key.size() == 1 || std::string_view(value).substr(0, key.size()) != key) return std::nullopt;
  return std::string(value + key.size());
}

}  // namespace velmorine::test_support
