// Values the pages share through the native process for its lifetime and
// never write to disk: the connection list's search text, whether an update
// is available, and whether an installed update waits for a restart.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace velmorine::app_commands {

// The connection list's search text, behind a lock. If an earlier holder
// failed while holding it the text is unusable: reads give "", writes are
// dropped (`poisoned`).
class ConnectionsSearch {
 public:
  std::string get() const;
  void set(std::string text);
  void poison();  // for tests: the state after a holder failed

 private:
  mutable std::mutex mutex_;
  std::string text_;
  bool poisoned_ = false;
};

// 0 not yet known, 1 an update is available, 2 no update is available.
class AppCheckUpdate {
 public:
  std::optional<bool> get() const;
  void set(bool available) { byte_.store(available ? 1 : 2); }

 private:
  std::atomic<std::uint8_t> byte_{0};
};

// Registered once by set_wait_app_restart, never removed.
class WaitAppRestart {
 public:
  bool registered() const { return registered_.load(); }
  void register_once() { registered_.store(true); }

 private:
  std::atomic<bool> registered_{false};
};

struct ShellStates {
  ConnectionsSearch connections_search;
  AppCheckUpdate app_check_update;
  WaitAppRestart wait_app_restart;
};

}  // namespace velmorine::app_commands
