// The application's local store and connection registry, created once at
// start-up and owned by App (through App::services) for the application's
// lifetime. Start-up uses them through StartupServices (opening the store,
// listing and inserting connections for command-line files, dropping a
// closed window's connection); the command table gets the same instances
// from command_store() and database().
#pragma once

#include <app/data_dir.hpp>
#include <app/services.hpp>
#include <app_database/database_commands.hpp>
#include <client_store/client.hpp>
#include <runtime/runtime.hpp>

#include <memory>
#include <optional>
#include <string>

namespace velmorine::app_services {

class AppServices final : public app::StartupServices {
 public:
  // Opens the local store on the data directory's data.db; a failure is
  // reported by open_store. The database commands' secret references and
  // engines borrow the runtime's blocking pool.
  AppServices(runtime::Runtime& runtime, const app::DataDir& data_dir);

  // The open store, none when it could not be opened.
  std::optional<client_store::Client> command_store() const;
  const std::shared_ptr<app_database::DatabaseState>& database() const { return database_; }

  // Reports how opening the store at construction went; the application
  // opens the same data.db it was built on.
  awaitable<Result<void, std::string>> open_store(std::filesystem::path data_db) override;
  awaitable<Result<std::vector<app::ConnectionItem>, std::string>> list_connections() override;
  awaitable<Result<std::string, std::string>> insert_connection(std::string name, std::string config_json) override;
  awaitable<void> remove_connection(std::string label) override;

 private:
  // One store handle for start-up and the commands: one connection to
  // data.db and one store lock.
  Result<client_store::Client, std::string> store_;
  std::shared_ptr<app_database::DatabaseState> database_;
};

std::shared_ptr<AppServices> make_app_services(runtime::Runtime& runtime, const app::DataDir& data_dir);

}  // namespace velmorine::app_services
