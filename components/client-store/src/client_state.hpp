/*
 * Holds the connection, lock and key that a Client refers to.
 */
#pragma once

#include <client_store/client.hpp>

namespace velmorine::client_store {

struct Client::State {
  runtime::AsyncMutex mutex;
  sqlite3* db = nullptr;
  ConfigKey key{};
  ~State();
};

}  // namespace velmorine::client_store
