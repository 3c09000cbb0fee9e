// A fresh data.db in a temporary directory, and running store operations to
// completion from a test.
#pragma once

#include <client_store/client.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <sqlite3.h>

#include <string>

namespace store_test {

struct StoreFixture {
  velmorine::test_support::TempDir dir;
  velmorine::runtime::Runtime rt{2, 1};
  std::string path = (dir.path() / "data.db").string();

  template <class T>
  T run(velmorine::awaitable<T> op) {
    return *velmorine::runtime::block_on(rt.executor(), std::move(op));
  }
  // A second, raw connection for checks and for planting odd rows.
  std::string exec(const std::string& sql);
};

}  // namespace store_test
