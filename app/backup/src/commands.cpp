/*
 * Carries a backup from the page's call to its last event. Starting one checks the output file,
 * prepares the configuration, launches the tool and registers its kill sender and SSH forward,
 * then hands the event stream to a detached coroutine that outlives the call. Cancelling takes the
 * entry out and signals the tool, while the forwarder goes on until the stream closes, so the page
 * still learns how the tool ended.
 */
#include <app_backup/commands.hpp>

#include <backup/command_line.hpp>
#include <backup/config.hpp>
#include <backup/event.hpp>
#include <backup/run.hpp>
#include <json/write.hpp>
#include <secret_resolve/secret_reference.hpp>

#include <string>
#include <utility>

namespace velmorine::app_backup {

namespace {

using ipc::CallInfo;
using ipc::CommandOutcome;

// The shell and the pool are borrowed and must outlive the commands and forwarders using them; the
// registry is shared.
struct BackupServices {
  platform::Shell* shell;
  asio::thread_pool* blocking_pool;
  std::shared_ptr<BackupRegistry> registry;
};

// Works on the configuration as given, without prepare_backup, so asking for a preview opens no
// forward.
CommandOutcome preview(const CallInfo&, backup::BackupConfig config) {
  auto args = backup::backup_args(config);
  if (!args) return ipc::fail_text(args.error());
  std::string out;
  json::append_string(out, backup::command_line_text(backup::backup_program(config), *args));
  return ipc::reply_json(std::move(out));
}

// Parameters are taken by value because the coroutine frame must own them across its suspension
// points.
awaitable<CommandOutcome> start_backup(std::shared_ptr<BackupServices> services, CallInfo call,
                                       backup::BackupConfig config, std::string path) {
  // A file that cannot be written is said before anything is started.
  auto file = backup::backup_file_path(path);
  if (!file) co_return ipc::fail_text(file.error());
  secret_resolve::ResolveContext context{services->blocking_pool};
  auto prepared = co_await backup::prepare_backup(std::move(config), context);
  if (!prepared) co_return ipc::fail_text(prepared.error());
  auto started = backup::run_backup_process(std::move(prepared->command), std::move(*file));
  if (!started) co_return ipc::fail_text(started.error());  // the forward closes with `prepared`
  std::uint32_t id = services->registry->register_backup(
      BackupHandle{std::move(started->kill), std::move(prepared->forward)});
  auto executor = co_await asio::this_coro::executor;
  // Counted before the spawn, so wait_until_all_ended cannot see zero while the forwarder has yet
  // to run.
  services->registry->forwarding_started();
  asio::co_spawn(executor, forward_backup_events(services->shell, call.window_label, std::move(started->events),
                                                 services->registry, id),
                 asio::detached);
  co_return ipc::reply_json(std::to_string(id));
}

awaitable<CommandOutcome> cancel_backup(std::shared_ptr<BackupServices> services, CallInfo, std::uint32_t id) {
  services->registry->cancel_backup_task(id);
  co_return ipc::reply_null();
}

}  // namespace

awaitable<void> forward_backup_events(platform::Shell* shell, std::string window, backup::BackupEvents events,
                                      std::shared_ptr<BackupRegistry> registry, std::uint32_t id) {
  asio::steady_timer timer(co_await asio::this_coro::executor, first_event_delay);
  boost::system::error_code ec;
  // The error goes into ec, so an aborted wait merely ends early instead of throwing past the
  // cleanup at the end.
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  const std::string name = backup::backup_event_name(id);
  for (;;) {
    std::optional<backup::BackupEvent> event = co_await events->receive();
    if (!event) break;
    // Only the page that started the backup listens for its events; once that
    // window is gone they reach nobody and the backup goes on.
    (void)shell->emit_to(window, name, backup::backup_event_payload(*event));
  }
  // After a cancel the entry is already gone; handle is then empty and the reset does nothing.
  auto handle = registry->remove_backup(id);
  handle.reset();  // the forward closes
  // Last, so that whoever waits on the count finds the forward already released.
  registry->forwarding_ended();
}

void add_backup_commands(std::vector<ipc::CommandEntry>& table, platform::Shell& shell, runtime::Runtime& runtime,
                         std::shared_ptr<BackupRegistry> registry) {
  auto services = std::make_shared<BackupServices>(BackupServices{&shell, &runtime.blocking_pool(), std::move(registry)});
  auto config = [] { return ipc::record("config", &backup::backup_config_argument_from_value); };
  table.push_back(ipc::sync_command("backup_command_preview", &preview, config()));
  table.push_back(ipc::async_command("start_backup", std::bind_front(&start_backup, services), config(),
                                     ipc::text("path")));
  table.push_back(ipc::async_command("cancel_backup", std::bind_front(&cancel_backup, services), ipc::u32("id")));
}

}  // namespace velmorine::app_backup
