// The running backups, by id: each entry holds what stops the backup (the
// kill sender) and what keeps its SSH forward open. An entry leaves the
// registry once, either through a cancel or when its event stream has ended.
#pragma once

#include <backup/process.hpp>
#include <proxy/listener.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velmorine::app_backup {

struct BackupHandle {
  backup::KillSender kill;
  std::optional<proxy::TunnelStop> forward;
};

class BackupRegistry {
 public:
  // Draws the next id (0 first, wrapping after 4294967295) and stores the
  // handle under it, replacing an older entry of the same id.
  std::uint32_t register_backup(BackupHandle handle);
  std::optional<BackupHandle> remove_backup(std::uint32_t id);
  // Takes the entry out and asks its tool to stop; an unknown id is no error.
  void cancel_backup_task(std::uint32_t id);
  std::size_t running() const;

  // Backups whose events are still being forwarded, cancelled ones included.
  void forwarding_started();
  void forwarding_ended();
  int forwarding() const;
  // Blocks until no backup's events are being forwarded any more, that is
  // until every backup started so far has ended: a process that is about to
  // exit (velmorine-ipc at the end of its input) lets its backups finish.
  // Never on a thread the forwarders need.
  void wait_until_all_ended() const;

 private:
  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex mutex_;  // held for one map operation only
  std::map<std::uint32_t, BackupHandle> handles_;
  mutable std::mutex forwarding_mutex_;
  mutable std::condition_variable forwarding_done_;
  int forwarding_ = 0;
};

// The process's one registry: every command table built without one of its
// own shares it, so whoever ends the process can wait for its backups.
std::shared_ptr<BackupRegistry> process_backup_registry();

}  // namespace velmorine::app_backup
