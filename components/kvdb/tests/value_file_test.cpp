// The files of `set` values given by path: read whole on the blocking pool,
// regular files only and within the caller's limit, with the reason when
// they cannot be.
#include "value_file.hpp"

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace velmorine::kvdb {
namespace {

TEST(ValueFile, ReadWholeOnTheBlockingPoolWithTheSystemsReason) {
  runtime::Runtime rt{2, 1};
  test_support::TempDir dir;
  const std::string file = (dir.path() / "v.bin").string();
  const std::string content = std::string("\x89PNG\x00\xff", 6) + std::string(200000, 'x');
  std::ofstream(file, std::ios::binary) << content;
  const std::string over_limit = (dir.path() / "big.bin").string();
  std::ofstream(over_limit, std::ios::binary) << std::string((1 << 20) + 1, 'y');

  struct Case {
    std::string path;
    std::string expect;
  };
  const Case cases[] = {
      {file, content},
      {(dir.path() / "missing").string(), "error: IO error: No such file or directory"},
      {dir.path().string(), "error: IO error: Is a directory"},
      {"/dev/zero", "error: IO error: not a regular file"},
      {over_limit, "error: IO error: file is larger than 1048576 bytes"},
  };
  for (asio::thread_pool* pool : {&rt.blocking_pool(), static_cast<asio::thread_pool*>(nullptr)}) {
    for (const auto& c : cases) {
      auto read = runtime::block_on(rt.executor(), read_value_file(pool, c.path, 1 << 20)).value();
      EXPECT_EQ(read ? *read : "error: " + read.error().message(), c.expect) << c.path;
    }
  }
}

}  // namespace
}  // namespace velmorine::kvdb
