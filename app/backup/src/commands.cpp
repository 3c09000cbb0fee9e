#include <app_backup/commands.hpp>

#include <backup/command_line.hpp>
#include <backup/config.hpp>
#include <backup/event.hpp>
#include <backup/run.hpp>
#include <connection_config/read.hpp>
#include <json/write.hpp>
#include <secret_resolve/secret_reference.hpp>

#include <string>
#include <utility>

namespace velmorine::app_backup {

namespace {

using ipc::CallInfo;
using ipc::CommandOutcome;

struct BackupServices {
  platform::Shell* shell;
  asio::thread_pool* blocking_pool;
  std::shared_ptr<BackupRegistry> registry;
};

// An options record the tool cannot read is an argument error like any other.
std::string config_error_text(std::string_view command, const backup::BackupConfigError& error) {
  if (error.kind == backup::BackupConfigError::Kind::Options) return ipc::invalid_args_text("options", command, error.text);
  return error.text;
}

CommandOutcome preview(const CallInfo&, connection_config::ConnectionConfig connection, json::Value options) {
  auto config = backup::backup_config_for(connection, options);
  if (!config) return ipc::fail_text(config_error_text("backup_command_preview", config.error()));
  auto args = backup::backup_args(*config);
  if (!args) return ipc::fail_text(args.error());
  std::string out;
  json::append_string(out, backup::command_line_text(backup::backup_program(*config), *args));
  return ipc::reply_json(std::move(out));
}

awaitable<CommandOutcome> start_backup(std::shared_ptr<BackupServices> services, CallInfo,
                                       connection_config::ConnectionConfig connection, json::Value options,
                                       std::string path) {
  auto config = backup::backup_config_for(connection, options);
  if (!config) co_return ipc::fail_text(config_error_text("start_backup", config.error()));
  // A file that cannot be written is said before anything is started.
  auto file = backup::backup_file_path(path);
  if (!file) co_return ipc::fail_text(file.error());
  secret_resolve::ResolveContext context{services->blocking_pool};
  auto prepared = co_await backup::prepare_backup(std::move(*config), context);
  if (!prepared) co_return ipc::fail_text(prepared.error());
  auto started = backup::run_backup_process(std::move(prepared->command), std::move(*file));
  if (!started) co_return ipc::fail_text(started.error());  // the forward closes with `prepared`
  std::uint32_t id = services->registry->register_backup(
      BackupHandle{std::move(started->kill), std::move(prepared->forward)});
  auto executor = co_await asio::this_coro::executor;
  services->registry->forwarding_started();
  asio::co_spawn(executor, forward_backup_events(services->shell, std::move(started->events), services->registry, id),
                 asio::detached);
  co_return ipc::reply_json(std::to_string(id));
}

awaitable<CommandOutcome> cancel_backup(std::shared_ptr<BackupServices> services, CallInfo, std::uint32_t id) {
  services->registry->cancel_backup_task(id);
  co_return ipc::reply_null();
}

}  // namespace

awaitable<void> forward_backup_events(platform::Shell* shell, backup::BackupEvents events,
                                      std::shared_ptr<BackupRegistry> registry, std::uint32_t id) {
  asio::steady_timer timer(co_await asio::this_coro::executor, first_event_delay);
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  const std::string name = backup::backup_event_name(id);
  for (;;) {
    std::optional<backup::BackupEvent> event = co_await events->receive();
    if (!event) break;
    // A window that is gone fails the emission; the backup goes on.
    (void)shell->emit(name, backup::backup_event_payload(*event));
  }
  auto handle = registry->remove_backup(id);
  handle.reset();  // the forward closes
  registry->forwarding_ended();
}

void add_backup_commands(std::vector<ipc::CommandEntry>& table, platform::Shell& shell, runtime::Runtime& runtime,
                         std::shared_ptr<BackupRegistry> registry) {
  auto services = std::make_shared<BackupServices>(BackupServices{&shell, &runtime.blocking_pool(), std::move(registry)});
  // The stored connection, read as a connect reads it, and the tool options
  // the page chose; the back end builds the tool's configuration from both.
  auto connection = [] { return ipc::record("connection", &connection_config::connection_config_from_value); };
  table.push_back(ipc::sync_command("backup_command_preview", &preview, connection(), ipc::json_value("options")));
  table.push_back(ipc::async_command("start_backup", std::bind_front(&start_backup, services), connection(),
                                     ipc::json_value("options"), ipc::text("path")));
  table.push_back(ipc::async_command("cancel_backup", std::bind_front(&cancel_backup, services), ipc::u32("id")));
}

}  // namespace velmorine::app_backup
