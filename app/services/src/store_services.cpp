/*
 * Opens the sealed local store once, during construction, and keeps the outcome as a Result that
 * each later store call checks before dereferencing it. Lower-layer errors are reduced to their
 * message text, and connection configs cross this boundary as JSON.
 */
#include <app_services/store_services.hpp>

#include <client_store/config_key.hpp>
#include <client_store/operations.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>

namespace velmorine::app_services {
namespace {

Result<client_store::Client, std::string> open_store_at(const app::DataDir& data_dir) {
  // The key comes first: one of the wrong length, say 9 bytes instead of 32, ends here and data.db
  // is not opened.
  auto key = client_store::load_config_key(data_dir.store_key_file());
  if (!key) return fail(key.error().message());
  auto opened = client_store::open_client_store(data_dir.local_store().string(), {.config_key = *key});
  if (!opened) return fail(opened.error().message());
  return std::move(*opened);
}

}  // namespace

// A failed open does not throw; database_ is built either way.
AppServices::AppServices(runtime::Runtime& runtime, const app::DataDir& data_dir)
    : store_(open_store_at(data_dir)),
      database_(app_database::make_database_state(&runtime.blocking_pool())) {}

std::optional<client_store::Client> AppServices::command_store() const {
  if (!store_) return std::nullopt;
  return *store_;
}

// The path is ignored and nothing is reopened, so repeated calls give the same answer.
awaitable<Result<void, std::string>> AppServices::open_store(std::filesystem::path) {
  if (!store_) co_return fail(store_.error());
  co_return Result<void, std::string>{};
}

awaitable<Result<std::vector<app::ConnectionItem>, std::string>> AppServices::list_connections() {
  // Only open_store carries the actual cause; here the text is fixed.
  if (!store_) co_return fail(std::string("Local store is not open"));
  auto listed = co_await client_store::list_connections(*store_);
  if (!listed) co_return fail(listed.error().message());
  std::vector<app::ConnectionItem> items;
  items.reserve(listed->size());
  for (auto& row : *listed)
    items.push_back({row.cid, row.name, connection_config::serialize_connection_config(row.config)});
  co_return items;
}

awaitable<Result<std::string, std::string>> AppServices::insert_connection(std::string name,
                                                                           std::string config_json) {
  if (!store_) co_return fail(std::string("Local store is not open"));
  // Parsed before the insert, so malformed JSON writes no row.
  auto config = connection_config::connection_config_from_json(config_json);
  if (!config) co_return fail(config.error().message());
  auto cid = co_await client_store::insert_connection(*store_, std::move(name), std::move(*config));
  if (!cid) co_return fail(cid.error().message());
  co_return *cid;
}

awaitable<void> AppServices::remove_connection(std::string label) {
  // This `store` belongs to database_, not store_, so it works even when data.db failed to open.
  co_await database_->store.remove_connection(std::move(label));
}

std::shared_ptr<AppServices> make_app_services(runtime::Runtime& runtime, const app::DataDir& data_dir) {
  return std::make_shared<AppServices>(runtime, data_dir);
}

}  // namespace velmorine::app_services
