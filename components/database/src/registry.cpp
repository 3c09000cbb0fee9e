#include <database/registry.hpp>

#include "release.hpp"

#include <algorithm>

namespace velmorine::database {

struct ConnectTicket::Entry {
  std::weak_ptr<ConnectionStore::Slots> slots;
  std::string label;
  bool cancelled = false;  // under the registry's announced_mutex
  bool listed = true;      // still among the label's announced calls

  Entry(std::weak_ptr<ConnectionStore::Slots> s, std::string l) : slots(std::move(s)), label(std::move(l)) {}
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() {
    auto s = slots.lock();
    if (!s) return;
    std::lock_guard lock(s->announced_mutex);
    unlist(*s);
  }
  // Only under the registry's announced_mutex.
  void unlist(ConnectionStore::Slots& s) {
    if (!listed) return;
    listed = false;
    auto it = s.announced.find(label);
    if (it == s.announced.end()) return;
    std::erase(it->second, this);
    if (it->second.empty()) s.announced.erase(it);
  }
};

const std::string& ConnectTicket::label() const {
  static const std::string none;
  return entry_ ? entry_->label : none;
}

bool ConnectTicket::cancelled() const {
  if (!entry_) return false;
  auto s = entry_->slots.lock();
  if (!s) return true;
  std::lock_guard lock(s->announced_mutex);
  return entry_->cancelled;
}

namespace {

// The registry's handle on a slot's content is about to go, under the lock.
void release_slot(const ConnectionSlot& slot, const asio::any_io_executor& executor) {
  if (const auto* conn = std::get_if<DatabaseConnection>(&slot)) {
    detail::release(*conn, executor);
  } else if (const auto* connecting = std::get_if<Connecting>(&slot); connecting && connecting->abort) {
    // The connect under way is lost already: what it opens ends at once.
    connecting->abort->fire();
  }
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
  {
    // Every call of the window accepted so far loses, even one that has not
    // reached its marker yet (it is still resolving its configuration).
    std::lock_guard lock(slots->announced_mutex);
    if (auto it = slots->announced.find(label); it != slots->announced.end()) {
      for (auto* entry : it->second) {
        entry->cancelled = true;
        entry->listed = false;
      }
      slots->announced.erase(it);
    }
  }
  auto it = slots->map.find(label);
  if (it == slots->map.end()) co_return;
  release_slot(it->second, executor);
  slots->map.erase(it);  // a Connected slot's handle goes here, under the lock
}

ConnectTicket ConnectionStore::announce_connect(std::string label) const {
  auto entry = std::make_shared<ConnectTicket::Entry>(slots_, std::move(label));
  std::lock_guard lock(slots_->announced_mutex);
  slots_->announced[entry->label].push_back(entry.get());
  return ConnectTicket(std::move(entry));
}

awaitable<Result<void, CommandError>> ConnectionStore::connect(std::string label,
                                                               connection_config::ConnectionConfig config,
                                                               Connector connector) const {
  co_return co_await connect(announce_connect(std::move(label)), std::move(config), std::move(connector));
}

awaitable<Result<void, CommandError>> ConnectionStore::connect(ConnectTicket ticket,
                                                               connection_config::ConnectionConfig config,
                                                               Connector connector) const {
  auto slots = slots_;
  const std::string label = ticket.label();
  const std::uint64_t generation = generation_->fetch_add(1, std::memory_order_seq_cst);
  auto abort = std::make_shared<runtime::AbortSignal>();
  {
    auto executor = co_await asio::this_coro::executor;
    auto guard = co_await slots->mutex.lock();
    {
      std::lock_guard lock(slots->announced_mutex);
      // Closed since it was accepted: the window is left as the close left it.
      if (!ticket.entry_ || ticket.entry_->cancelled) co_return fail(CommandError::cancelled());
      // From here on the marker stands for the call.
      ticket.entry_->unlist(*slots);
    }
    // Overwriting a Connected slot drops the old connection now, still locked.
    if (auto it = slots->map.find(label); it != slots->map.end()) release_slot(it->second, executor);
    slots->map.insert_or_assign(label, ConnectionSlot(Connecting{generation, abort}));
  }

  auto opened = co_await connector(std::move(config), abort);

  auto guard = co_await slots->mutex.lock();
  auto it = slots->map.find(label);
  const auto* marker = it == slots->map.end() ? nullptr : std::get_if<Connecting>(&it->second);
  if (!marker || marker->generation != generation) {
    // Superseded or closed meanwhile: whatever we got, success or failure, is
    // dropped (a connection closes here, before the answer leaves); the slot
    // stays as the other call or the close left it.
    guard.release();
    { auto dropped = std::move(opened); }
    co_return fail(CommandError::cancelled());
  }
  if (!opened) {
    slots->map.erase(it);
    co_return fail(CommandError::from(std::move(opened.error())));
  }
  opened->abort = std::move(abort);
  opened->released = std::make_shared<runtime::AbortSignal>();
  it->second = std::move(*opened);
  co_return Result<void, CommandError>{};
}

}  // namespace velmorine::database
