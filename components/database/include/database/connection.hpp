// The live connection of one window, whatever its engine: shared handles on
// the engine's sessions, so a clone never contacts the engine and the engine
// connection goes when its last clone does. Includers see only the session
// interfaces, never an engine's own headers.
#pragma once

#include <database/session.hpp>
#include <runtime/abort_signal.hpp>

#include <memory>

namespace velmorine::database {

struct DatabaseConnection {
  std::shared_ptr<SqlSession> sql;             // absent for a key-value store
  std::shared_ptr<KeyValueSession> key_value;  // absent for an SQL engine
  // Ends every transport of the connection at once, its reconnections and
  // side connections included (the registry's; absent outside it).
  std::shared_ptr<runtime::AbortSignal> abort;
  // Fired as soon as the registry lets the connection go (its window
  // closed, or connected anew), before any grace: work that goes on by
  // itself, a batch insert, starts nothing more (absent outside the registry).
  std::shared_ptr<runtime::AbortSignal> released;
};

}  // namespace velmorine::database
