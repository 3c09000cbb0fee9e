// The routines under the connection's lock. The driver is called on the
// awaiting task's thread while the lock is held; nothing else waits inside.
#include <engines/native/connection.hpp>

namespace velmorine::engines::native {

namespace {

// Runs `body` under the lock: Mutex at once on a broken connection, and a
// body that throws leaves the connection broken for good.
template <class Body>
awaitable<std::invoke_result_t<Body&, NativeConnection&>> locked(SharedConnection conn, Body body) {
  using R = std::invoke_result_t<Body&, NativeConnection&>;
  auto guard = co_await conn->mutex().lock();
  if (conn->broken()) co_return R(fail(DriverError::mutex()));
  try {
    co_return body(*conn);
  } catch (...) {
    conn->mark_broken();
    co_return R(fail(DriverError::mutex()));
  }
}

}  // namespace

awaitable<Result<cell::QueryOutput, DriverError>> native_query(SharedConnection conn, std::string sql) {
  auto body = [sql = std::move(sql)](NativeConnection& c) { return query_locked(c, sql); };
  co_return co_await locked(std::move(conn), std::move(body));
}

awaitable<Result<void, DriverError>> native_execute(SharedConnection conn, std::string sql) {
  auto body = [sql = std::move(sql)](NativeConnection& c) { return execute_locked(c, sql); };
  co_return co_await locked(std::move(conn), std::move(body));
}

awaitable<Result<void, DriverError>> native_execute_batch(SharedConnection conn, std::string sql) {
  auto body = [sql = std::move(sql)](NativeConnection& c) { return execute_batch_locked(c, sql); };
  co_return co_await locked(std::move(conn), std::move(body));
}

awaitable<Result<void, DriverError>> native_transaction(SharedConnection conn, std::vector<std::string> sqls) {
  auto body = [sqls = std::move(sqls)](NativeConnection& c) { return transaction_locked(c, sqls); };
  co_return co_await locked(std::move(conn), std::move(body));
}

}  // namespace velmorine::engines::native
