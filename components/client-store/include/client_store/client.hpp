// The store handle: one SQLite connection to data.db behind one FIFO lock.
//
// SQLite is opened without its own mutex, so the lock is the connection's
// only guard: touch `db()` only through a held StoreGuard, hold the guard only
// across synchronous statement work, and never take it twice in one task.
#pragma once

#include <client_store/error.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;

namespace velmorine::client_store {

using ConfigKey = std::array<std::uint8_t, 32>;

// The built-in key: what stores written before the key became a setting were
// sealed with, and what a new key file starts with (see config_key.hpp).
ConfigKey default_config_key();

struct StoreSettings {
  ConfigKey config_key = default_config_key();
};

class Client;

class StoreGuard {
 public:
  StoreGuard(runtime::AsyncMutex::Guard guard, sqlite3* db) : guard_(std::move(guard)), db_(db) {}
  sqlite3* db() const { return db_; }

 private:
  runtime::AsyncMutex::Guard guard_;
  sqlite3* db_;
};

class Client {
 public:
  struct State;
  explicit Client(std::shared_ptr<State> state) : state_(std::move(state)) {}
  const ConfigKey& config_key() const;
  State& state() const { return *state_; }

 private:
  std::shared_ptr<State> state_;
};

// Opens (creating when missing) the file and runs the schema script. A store
// file (and with it its journals) is readable by its owner only.
Result<Client, StoreError> open_client_store(const std::string& path, StoreSettings settings = {});

awaitable<StoreGuard> lock_client_store(Client client);

// 36 lower-case characters, RFC 4122 version 4.
std::string new_uuid_v4();
std::int64_t unix_millis_now();

// The schema script, run at every opening.
extern const char* const kSchemaScript;

}  // namespace velmorine::client_store
