#include "release.hpp"

namespace velmorine::database::detail {

namespace {

bool in_use(const DatabaseConnection& conn) {
  return (conn.sql && conn.sql.use_count() > 1) || (conn.key_value && conn.key_value.use_count() > 1);
}

// Holds the sessions only while the engine is asked to stop; during the
// grace they are watched, not kept, so a command that ends closes its
// connection at once, as it would have without the close.
awaitable<void> stop_then_cut_off(std::shared_ptr<SqlSession> sql, std::weak_ptr<KeyValueSession> key_value,
                                  std::shared_ptr<runtime::AbortSignal> abort) {
  std::weak_ptr<SqlSession> watched_sql = sql;
  if (sql) co_await sql->abandon();
  sql.reset();
  if (!abort) co_return;
  asio::steady_timer grace(co_await asio::this_coro::executor);
  grace.expires_after(release_grace);
  boost::system::error_code ec;
  co_await grace.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  if (!watched_sql.expired() || !key_value.expired()) abort->fire();
}

}  // namespace

void release(const DatabaseConnection& conn, const asio::any_io_executor& executor) {
  if (!in_use(conn)) return;
  asio::co_spawn(executor, stop_then_cut_off(conn.sql, conn.key_value, conn.abort), asio::detached);
}

}  // namespace velmorine::database::detail
