// How an engine joins: one adapter per kind it serves, registered in the
// engine registry (engine_registry.hpp). See README.md beside include/ for
// the files a new engine brings.
//
//   connect  a resolved configuration of the adapter's kind -> a live
//            connection (its SQL session, or its key-value session)
//   test     the same configuration on a throw-away connection -> the
//            engine's version text, or none when the engine has no such text
//
// Both receive the configuration with its secret references already resolved,
// and never see a kind other than the ones they were registered for.
#pragma once

#include <database/connection.hpp>
#include <database/errors.hpp>
#include <connection_config/connection_config.hpp>
#include <runtime/abort_signal.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <optional>
#include <string>

namespace velmorine::database {

class EngineAdapter;

// What the application lends an engine for a connect or a test.
struct EngineContext {
  // The runtime's pool for blocking steps (a driver's blocking call, a key
  // derivation); absent in tests that run without one, where an engine does
  // such a step on the calling task.
  asio::thread_pool* blocking_pool = nullptr;
  // The in-process opener that another engine registered for the kind
  // (EngineRegistry::add_in_process), which the registry hands the kind's
  // adapter; absent when none is, or when the adapter is called directly.
  const EngineAdapter* in_process = nullptr;
  // Fired when the connection must end whatever its server does (its window
  // closed while a statement or the connect itself waits on a silent
  // server): an engine registers every transport it opens for the
  // connection, reconnections included, and opens none once it fired.
  // A test's throw-away connection has one too, fired when the test runs
  // past its bound; absent when an engine is called directly.
  std::shared_ptr<runtime::AbortSignal> abort;
};

class EngineAdapter {
 public:
  virtual ~EngineAdapter() = default;
  virtual awaitable<Result<DatabaseConnection, DatabaseError>> connect(connection_config::ConnectionConfig config,
                                                                       EngineContext context) const = 0;
  virtual awaitable<Result<std::optional<std::string>, DatabaseError>> test(
      connection_config::ConnectionConfig config, EngineContext context) const = 0;
};

}  // namespace velmorine::database
