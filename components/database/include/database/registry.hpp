// The registry of open connections: at most one per window label.
//
// A connect puts a `Connecting` marker carrying its own generation number into
// the window's slot, opens the engine connection without holding the registry
// lock, and stores the result only if its marker is still there; a call whose
// marker was replaced (a newer connect) or removed (close) drops what it got
// and answers "Database connection has been cancelled". Commands never work
// under the registry lock: they take a clone of the connection and go.
#pragma once

#include <database/connection.hpp>
#include <database/errors.hpp>
#include <connection_config/connection_config.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/result.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace velmorine::database {

struct Connecting {
  std::uint64_t generation = 0;
};
using ConnectionSlot = std::variant<DatabaseConnection, Connecting>;

// Opens one connection for a resolved configuration: the engine registry in the
// application, a fake engine in tests.
using Connector = std::function<awaitable<Result<DatabaseConnection, DatabaseError>>(connection_config::ConnectionConfig)>;

class ConnectionStore {
 public:
  ConnectionStore();

  // A clone of the window's connection; NotConnected for no slot or a connect
  // still under way.
  awaitable<Result<DatabaseConnection, CommandError>> get_connection(std::string label) const;

  // Removes the window's slot; the registry's handle is dropped under the lock.
  awaitable<void> remove_connection(std::string label) const;

  // The connect sequence over an already resolved configuration.
  awaitable<Result<void, CommandError>> connect(std::string label, connection_config::ConnectionConfig config,
                                                Connector connector) const;

  // Next generation to be handed out (for tests and diagnostics).
  std::uint64_t peek_generation() const { return generation_->load(); }

 private:
  struct Slots {
    runtime::AsyncMutex mutex;
    std::unordered_map<std::string, ConnectionSlot> map;
  };
  std::shared_ptr<Slots> slots_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_;
};

}  // namespace velmorine::database
