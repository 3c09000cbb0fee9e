/*
 * Keeps two separate books, each under its own lock: the map of handles, which a cancel empties
 * early, and the count of forwarders, which drops once an event stream has been drained. Waiting
 * goes by the count, so a cancelled backup is still waited for until its last event is out.
 */
#include <app_backup/registry.hpp>

#include <utility>

namespace velmorine::app_backup {

std::uint32_t BackupRegistry::register_backup(BackupHandle handle) {
  std::uint32_t id = next_id_.fetch_add(1);
  std::optional<BackupHandle> replaced;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    // try_emplace leaves its argument unmoved when the id is taken, so handle is still whole for
    // the assignment below.
    auto [it, inserted] = handles_.try_emplace(id, std::move(handle));
    if (!inserted) {
      replaced.emplace(std::move(it->second));
      it->second = std::move(handle);
    }
  }
  return id;
}

std::optional<BackupHandle> BackupRegistry::remove_backup(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(id);
  if (it == handles_.end()) return std::nullopt;
  BackupHandle handle = std::move(it->second);
  handles_.erase(it);
  return handle;
}

void BackupRegistry::cancel_backup_task(std::uint32_t id) {
  auto handle = remove_backup(id);
  if (handle) handle->kill.send();
}

std::size_t BackupRegistry::running() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

void BackupRegistry::forwarding_started() {
  std::lock_guard lock(forwarding_mutex_);
  ++forwarding_;
}

void BackupRegistry::forwarding_ended() {
  std::lock_guard lock(forwarding_mutex_);
  // Waiters ask for exactly zero, so no other step needs to wake them.
  if (--forwarding_ == 0) forwarding_done_.notify_all();
}

int BackupRegistry::forwarding() const {
  std::lock_guard lock(forwarding_mutex_);
  return forwarding_;
}

void BackupRegistry::wait_until_all_ended() const {
  std::unique_lock lock(forwarding_mutex_);
  forwarding_done_.wait(lock, [this] { return forwarding_ == 0; });
}

std::shared_ptr<BackupRegistry> process_backup_registry() {
  static const auto registry = std::make_shared<BackupRegistry>();
  return registry;
}

}  // namespace velmorine::app_backup
