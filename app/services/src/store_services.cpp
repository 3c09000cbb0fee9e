#include <app_services/store_services.hpp>

#include <app_client/commands.hpp>
#include <app_database/database_commands.hpp>
#include <client_store/operations.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>

namespace velmorine::app_services {

namespace {

class StoreServices final : public app::StartupServices {
 public:
  awaitable<Result<void, std::string>> open_store(std::filesystem::path data_db) override {
    // The command table and start-up share one store handle, so there is one
    // connection to data.db and one store lock.
    auto opened = app_client::app_client_store_result(data_db);
    if (!opened) co_return fail(opened.error());
    co_return Result<void, std::string>{};
  }

  awaitable<Result<std::vector<app::ConnectionItem>, std::string>> list_connections() override {
    auto client = app_client::app_client_store();
    if (!client) co_return fail(std::string("Local store is not open"));
    auto listed = co_await client_store::list_connections(*client);
    if (!listed) co_return fail(listed.error().message());
    std::vector<app::ConnectionItem> items;
    items.reserve(listed->size());
    for (auto& row : *listed)
      items.push_back({row.cid, row.name, connection_config::serialize_connection_config(row.config)});
    co_return items;
  }

  awaitable<Result<std::string, std::string>> insert_connection(std::string name, std::string config_json) override {
    auto client = app_client::app_client_store();
    if (!client) co_return fail(std::string("Local store is not open"));
    auto config = connection_config::connection_config_from_json(config_json);
    if (!config) co_return fail(config.error().message());
    auto cid = co_await client_store::insert_connection(*client, std::move(name), std::move(*config));
    if (!cid) co_return fail(cid.error().message());
    co_return *cid;
  }

  awaitable<void> remove_connection(std::string label) override {
    co_await app_database::app_database_state()->store.remove_connection(std::move(label));
  }
};

}  // namespace

std::shared_ptr<app::StartupServices> make_store_services() { return std::make_shared<StoreServices>(); }

}  // namespace velmorine::app_services
