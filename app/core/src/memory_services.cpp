/*
 * Keeps connections in process memory and logs each start-up operation as a line of text, so that
 * a caller can read back what was asked for and in what order. The coroutines hold one mutex for
 * their whole body and await nothing inside it, so they never suspend while holding it. An error
 * text set beforehand makes the matching operation fail on every later call; the call is logged
 * first, so failed ones appear in the log too.
 */
#include <app/memory_services.hpp>

#include <runtime/ids.hpp>

namespace velmorine::app {

awaitable<Result<void, std::string>> MemoryStartupServices::open_store(std::filesystem::path data_db) {
  std::lock_guard lock(mutex_);
  calls_.push_back("open " + data_db.filename().string());
  if (open_error_) co_return fail(*open_error_);
  co_return Result<void, std::string>{};
}

awaitable<Result<std::vector<ConnectionItem>, std::string>> MemoryStartupServices::list_connections() {
  std::lock_guard lock(mutex_);
  calls_.push_back("list");
  if (list_error_) co_return fail(*list_error_);
  co_return items_;
}

awaitable<Result<std::string, std::string>> MemoryStartupServices::insert_connection(std::string name,
                                                                                    std::string config_json) {
  std::lock_guard lock(mutex_);
  calls_.push_back("insert " + name);
  if (insert_error_) co_return fail(*insert_error_);
  // Names are not compared, so the same name twice gives two items with different ids.
  ConnectionItem item{runtime::uuid_v4(), std::move(name), std::move(config_json)};
  items_.push_back(item);
  co_return item.cid;
}

awaitable<void> MemoryStartupServices::remove_connection(std::string label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("remove " + label);
  // Only the label is noted; items_ keeps its content.
  removed_.push_back(std::move(label));
  co_return;
}

void MemoryStartupServices::add(ConnectionItem item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
}
std::vector<ConnectionItem> MemoryStartupServices::connections() const {
  std::lock_guard lock(mutex_);
  return items_;
}
std::vector<std::string> MemoryStartupServices::removed() const {
  std::lock_guard lock(mutex_);
  return removed_;
}
std::vector<std::string> MemoryStartupServices::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
void MemoryStartupServices::fail_open(std::string text) { open_error_ = std::move(text); }
void MemoryStartupServices::fail_list(std::string text) { list_error_ = std::move(text); }
void MemoryStartupServices::fail_insert(std::string text) { insert_error_ = std::move(text); }

}  // namespace velmorine::app
