#include "release.hpp"

namespace velmorine::database::detail {

namespace {

bool in_use(const DatabaseConnection& conn) {
  return (conn.sql && conn.sql.use_count() > 1) || (conn.key_value && conn.key_value.use_count() > 1);
}

// Stopping the server's work may take a connection of its own, which a
// silent server may leave hanging: it runs beside the grace, never before it.
awaitable<void> ask_to_stop(std::shared_ptr<SqlSession> sql) { co_await sql->abandon(); }

// The sessions are watched, not kept, so a command that ends closes its
// connection at once, as it would have without the close.
awaitable<void> cut_off_after_grace(std::weak_ptr<SqlSession> sql, std::weak_ptr<KeyValueSession> key_value,
                                    std::shared_ptr<runtime::AbortSignal> abort) {
  asio::steady_timer grace(co_await asio::this_coro::executor);
  grace.expires_after(release_grace);
  boost::system::error_code ec;
  co_await grace.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  if (!sql.expired() || !key_value.expired()) abort->fire();
}

}  // namespace

void release(const DatabaseConnection& conn, const asio::any_io_executor& executor) {
  if (conn.released) conn.released->fire();
  if (!in_use(conn)) return;
  if (conn.sql) asio::co_spawn(executor, ask_to_stop(conn.sql), asio::detached);
  if (conn.abort) asio::co_spawn(executor, cut_off_after_grace(conn.sql, conn.key_value, conn.abort), asio::detached);
}

}  // namespace velmorine::database::detail
