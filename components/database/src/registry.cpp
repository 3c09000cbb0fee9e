#include <database/registry.hpp>

namespace velmorine::database {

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
  auto guard = co_await slots->mutex.lock();
  slots->map.erase(label);  // a Connected slot's handle goes here, under the lock
}

awaitable<Result<void, CommandError>> ConnectionStore::connect(std::string label,
                                                               connection_config::ConnectionConfig config,
                                                               Connector connector) const {
  auto slots = slots_;
  const std::uint64_t generation = generation_->fetch_add(1, std::memory_order_seq_cst);
  {
    auto guard = co_await slots->mutex.lock();
    // Overwriting a Connected slot drops the old connection now, still locked.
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
