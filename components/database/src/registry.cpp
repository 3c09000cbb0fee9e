#include <database/registry.hpp>

namespace velmorine::database {

namespace {

// A connection that left its slot while a command still holds a clone of it
// is told so, off the caller's path: stopping the server's work may take a
// connection of its own, and a close must not wait for that.
awaitable<void> abandon(std::shared_ptr<SqlSession> session) { co_await session->abandon(); }

void abandon_if_in_use(ConnectionSlot& slot, const asio::any_io_executor& executor) {
  auto* conn = std::get_if<DatabaseConnection>(&slot);
  if (!conn || !conn->sql || conn->sql.use_count() < 2) return;
  asio::co_spawn(executor, abandon(conn->sql), asio::detached);
}

}  // namespace

ConnectionStore::ConnectionStore()
    : slots_(std::make_shared<Slots>()), generation_(std::make_shared<std::atomic<std::uint64_t>>(1)) {}

awaitable<Result<DatabaseConnection, CommandError>> ConnectionStore::get_connection(std::string label) const {
  auto slots = slots_;
  auto guard = co_await slots->mutex.lock();
  auto it = slots->map.find(label);
  if (it == slots->map.end()) co_return fail(CommandError::not_connected());
  if (auto* conn = std::get_if<DatabaseConnection>(&it->second)) co_return *conn;
  co_return fail(CommandError::not_connected());
}

awaitable<void> ConnectionStore::remove_connection(std::string label) const {
  auto slots = slots_;
  auto executor = co_await asio::this_coro::executor;
  auto guard = co_await slots->mutex.lock();
  auto it = slots->map.find(label);
  if (it == slots->map.end()) co_return;
  abandon_if_in_use(it->second, executor);
  slots->map.erase(it);  // a Connected slot's handle goes here, under the lock
}

awaitable<Result<void, CommandError>> ConnectionStore::connect(std::string label,
                                                               connection_config::ConnectionConfig config,
                                                               Connector connector) const {
  auto slots = slots_;
  const std::uint64_t generation = generation_->fetch_add(1, std::memory_order_seq_cst);
  {
    auto executor = co_await asio::this_coro::executor;
    auto guard = co_await slots->mutex.lock();
    // Overwriting a Connected slot drops the old connection now, still locked.
    if (auto it = slots->map.find(label); it != slots->map.end()) abandon_if_in_use(it->second, executor);
    slots->map.insert_or_assign(label, ConnectionSlot(Connecting{generation}));
  }

  auto opened = co_await connector(std::move(config));

  auto guard = co_await slots->mutex.lock();
  auto it = slots->map.find(label);
  const auto* marker = it == slots->map.end() ? nullptr : std::get_if<Connecting>(&it->second);
  if (!marker || marker->generation != generation) {
    // Superseded or closed meanwhile: whatever we got, success or failure, is
    // dropped; the slot stays as the other call or the close left it.
    guard.release();
    co_return fail(CommandError::cancelled());
  }
  if (!opened) {
    slots->map.erase(it);
    co_return fail(CommandError::from(std::move(opened.error())));
  }
  it->second = std::move(*opened);
  co_return Result<void, CommandError>{};
}

}  // namespace velmorine::database
