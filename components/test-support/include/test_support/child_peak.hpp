// Peak memory of one test run on its own: the test executable starts itself
// again on that test alone, and the parent reads the child's peak resident
// size, so what the parent process already holds does not count.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace velmorine::test_support {

// Runs this executable on the tests `gtest_filter` names, with `variables`
// ("NAME=value") added to its environment; the child's peak resident size in
// bytes, or nothing when it could not start or did not pass.
inline std::optional<std::size_t> child_peak_rss(const std::string& gtest_filter,
                                                 std::vector<std::string> variables) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (auto& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=" + gtest_filter;
  std::string brief = "--gtest_brief=1";
  std::string name = "memory_child";
  char* argv[] = {name.data(), filter.data(), brief.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

}  // namespace velmorine::test_support
