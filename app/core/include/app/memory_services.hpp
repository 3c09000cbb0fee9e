// Start-up services kept in memory: what the executable runs on until the
// local store and the connection registry are linked in, and what tests use.
#pragma once

#include <app/services.hpp>

#include <mutex>

namespace velmorine::app {

class MemoryStartupServices : public StartupServices {
 public:
  awaitable<Result<void, std::string>> open_store(std::filesystem::path data_db) override;
  awaitable<Result<std::vector<ConnectionItem>, std::string>> list_connections() override;
  awaitable<Result<std::string, std::string>> insert_connection(std::string name, std::string config_json) override;
  awaitable<void> remove_connection(std::string label) override;

  // For tests.
  void add(ConnectionItem item);
  std::vector<ConnectionItem> connections() const;
  std::vector<std::string> removed() const;
  std::vector<std::string> calls() const;
  void fail_open(std::string text);
  void fail_list(std::string text);
  void fail_insert(std::string text);

 private:
  mutable std::mutex mutex_;
  std::vector<ConnectionItem> items_;
  std::vector<std::string> removed_;
  std::vector<std::string> calls_;
  std::optional<std::string> open_error_, list_error_, insert_error_;
};

}  // namespace velmorine::app
