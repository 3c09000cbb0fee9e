// What becomes of a connection that leaves the registry.
#pragma once

#include <database/connection.hpp>
#include <runtime/asio.hpp>

#include <chrono>

namespace velmorine::database::detail {

// How long a statement still running on a released connection has to answer
// once its engine was asked to stop it, before the connection's transports
// are ended under it.
inline constexpr std::chrono::milliseconds release_grace{2000};

// Called under the registry lock with the registry's own handle, which the
// caller drops right after. The connection's `released` signal fires at
// once; nothing more when no command holds a clone (the
// drop closes the connection); otherwise, off the caller's path, the engine
// is asked to stop what runs, and when anything still holds the connection
// after the grace (the command, or the stop request itself), the
// connection's abort signal is fired.
void release(const DatabaseConnection& conn, const asio::any_io_executor& executor);

}  // namespace velmorine::database::detail
