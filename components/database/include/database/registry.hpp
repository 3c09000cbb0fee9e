// The registry of open connections: at most one per window label.
//
// A connect puts a `Connecting` marker carrying its own generation number into
// the window's slot, opens the engine connection without holding the registry
// lock, and stores the result only if its marker is still there; a call whose
// marker was replaced (a newer connect) or removed (close) drops what it got
// and answers "Database connection has been cancelled". Commands never work
// under the registry lock: they take a clone of the connection and go.
//
// A connect is known to the registry from the moment the shell accepts it
// (`announce_connect`), before its configuration is resolved: a close of the
// window that comes after that moment cancels the call wherever it is, so
// no connection is ever stored for a window that is already closed. A
// close also ends what is still running on the connection it removes: the
// engine is asked to stop the statement, and when it is still running after
// a short grace, the connection's transports are ended (src/release.cpp).
#pragma once

#include <database/connection.hpp>
#include <database/errors.hpp>
#include <connection_config/connection_config.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/result.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace velmorine::database {

struct Connecting {
  std::uint64_t generation = 0;
  std::shared_ptr<runtime::AbortSignal> abort;  // ends the connect under way
};
using ConnectionSlot = std::variant<DatabaseConnection, Connecting>;

// Opens one connection for a resolved configuration: the engine registry in the
// application, a fake engine in tests.
// `abort` is the new connection's (EngineContext::abort).
using Connector = std::function<awaitable<Result<DatabaseConnection, DatabaseError>>(
    connection_config::ConnectionConfig, std::shared_ptr<runtime::AbortSignal> abort)>;

// One connect call from its acceptance on; cancelled by a close of its window
// that comes after it. Copies share the call; the last one to go withdraws it.
class ConnectTicket {
 public:
  struct Entry;
  ConnectTicket() = default;
  explicit ConnectTicket(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  const std::string& label() const;
  // The window was closed since the call was accepted.
  bool cancelled() const;

 private:
  friend class ConnectionStore;
  std::shared_ptr<Entry> entry_;
};

class ConnectionStore {
 public:
  ConnectionStore();

  // A clone of the window's connection; NotConnected for no slot or a connect
  // still under way.
  awaitable<Result<DatabaseConnection, CommandError>> get_connection(std::string label) const;

  // Removes the window's slot; the registry's handle is dropped under the lock.
  awaitable<void> remove_connection(std::string label) const;

  // Registers a connect call of the window now, on the caller's thread,
  // before anything is awaited.
  ConnectTicket announce_connect(std::string label) const;

  // The connect sequence over an already resolved configuration, for a call
  // announced earlier; Cancelled at once when its window was closed since.
  awaitable<Result<void, CommandError>> connect(ConnectTicket ticket, connection_config::ConnectionConfig config,
                                                Connector connector) const;
  // The same for a call announced as it starts.
  awaitable<Result<void, CommandError>> connect(std::string label, connection_config::ConnectionConfig config,
                                                Connector connector) const;

  // Next generation to be handed out (for tests and diagnostics).
  std::uint64_t peek_generation() const { return generation_->load(); }

 private:
  struct Slots {
    runtime::AsyncMutex mutex;
    std::unordered_map<std::string, ConnectionSlot> map;
    // The calls announced and not yet past their marker, by label. Taken
    // without awaiting (announcing happens on the shell's thread), and
    // always inside `mutex` where both are held.
    std::mutex announced_mutex;
    std::unordered_map<std::string, std::vector<ConnectTicket::Entry*>> announced;
  };
  friend struct ConnectTicket::Entry;
  std::shared_ptr<Slots> slots_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_;
};

}  // namespace velmorine::database
