// Access to the peer servers that tests/peers/ starts for a test run.
//
// A peer test calls VELMORINE_PEER("VELMORINE_PG_PORT") first: without the
// variable the test is skipped on a developer's machine, but fails when the
// run promised peers (VELMORINE_REQUIRE_PEERS=1, as scripts/run-tests.sh sets).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmorine::test_support {

std::optional<std::string> env(const char* name);
bool peers_required();

// The text of file `name` in the folder that the variable `folder_var` names
// (a peer's certificates); empty when the file cannot be read.
std::string peer_file(const char* folder_var, const std::string& name);

// A fresh folder under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmorine::test_support

#define VELMORINE_PEER(var)                                                              \
  do {                                                                                   \
    if (!::velmorine::test_support::env(var)) {                                               \
      if (::velmorine::test_support::peers_required()) FAIL() << var " is not set";           \
      GTEST_SKIP() << var " is not set (start the peers with scripts/run-tests.sh)";     \
    }                                                                                    \
  } while (0)
