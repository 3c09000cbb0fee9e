// The command table: every command whose body exists, in one list.
#include <app_commands/commands.hpp>
#include <app_commands/font_families.hpp>
#include <app/app_context.hpp>
#include <app/theme.hpp>
#include <app_backup/commands.hpp>
#include <app_batch_insert/commands.hpp>
#include <app_client/commands.hpp>
#include <app_database/database_commands.hpp>
#include <connection_config/read.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/write.hpp>
#include <sql_text/commands.hpp>
#include <url/url_commands.hpp>

#include "readers.hpp"
#include "statement_positions_reply.hpp"
#include "window_commands.hpp"

#include <functional>

namespace velmorine::app_commands {

using ipc::Arg;
using ipc::CallInfo;
using ipc::CommandOutcome;
using ipc::async_command;
using ipc::sync_command;

namespace {

// reply_json sends its argument as finished JSON, so plain text has to pass through here to be
// quoted and escaped first.
CommandOutcome json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return ipc::reply_json(std::move(out));
}

// The comma goes before every element but the first, so an empty list gives [] and two names give
// ["a","b"].
CommandOutcome json_strings(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    json::append_string(out, list[i]);
  }
  return ipc::reply_json(out + "]");
}

}  // namespace

std::shared_ptr<const ipc::CommandTable> make_command_table(app::App& app, ShellStates& states,
                                                            CommandServices services) {
  // The lambdas outlive this call, so they capture these pointers by value and not the reference
  // parameters themselves.
  app::App* a = &app;
  ShellStates* s = &states;
  std::vector<ipc::CommandEntry> table;

  // ---- Shell, editor and preview commands (synchronous).
  table.push_back(sync_command("get_theme", [a](const CallInfo&) {
    // The path is asked for and the theme looked up on each call; nothing is cached in the table.
    // The result is already JSON and goes out unescaped.
    return ipc::reply_json(app::get_theme(a->data_dir.theme_file()));
  }));
  table.push_back(sync_command(
      "set_theme",
      [a](const CallInfo&, app::Theme theme) -> CommandOutcome {
        // On success the returned text is itself the JSON reply; on failure it is an error text
        // for the page.
        auto saved = app::set_theme(a->shell, theme, a->data_dir.theme_file());
        if (!saved) return ipc::fail_text(saved.error());
        return ipc::reply_json(std::move(*saved));
      },
      Arg{"theme", ThemeReader{}}));
  table.push_back(sync_command("font_families", [](const CallInfo&) -> CommandOutcome {
    auto names = font_families();
    if (!names) return ipc::fail_text(names.error());
    return json_strings(*names);
  }));
  table.push_back(sync_command("is_portable", [](const CallInfo&) {
    return ipc::reply_json(app::kIsPortable ? "true" : "false");
  }));
  table.push_back(sync_command("get_connections_search", [s](const CallInfo&) {
    return json_string(s->connections_search.get());
  }));
  table.push_back(sync_command(
      "set_connections_search",
      [s](const CallInfo&, std::string value) {
        s->connections_search.set(std::move(value));
        return ipc::reply_null();
      },
      ipc::text("value")));
  // Three answers: null while nothing has been set, then true or false. The empty case must be
  // tested first, because *v may be read only when a value is present.
  table.push_back(sync_command("get_app_update_available", [s](const CallInfo&) {
    auto v = s->app_check_update.get();
    return ipc::reply_json(!v ? "null" : *v ? "true" : "false");
  }));
  table.push_back(sync_command(
      "set_app_update_available",
      [s](const CallInfo&, bool available) {
        s->app_check_update.set(available);
        return ipc::reply_null();
      },
      ipc::boolean("available")));
  table.push_back(sync_command("get_wait_app_restart", [s](const CallInfo&) {
    return ipc::reply_json(s->wait_app_restart.registered() ? "true" : "false");
  }));
  // Takes no argument because the flag goes one way: once set, it stays true for as long as these
  // shell states live.
  table.push_back(sync_command("set_wait_app_restart", [s](const CallInfo&) {
    s->wait_app_restart.register_once();
    return ipc::reply_null();
  }));
  table.push_back(sync_command(
      "encode_url",
      [](const CallInfo&, url::UrlOption option) -> CommandOutcome {
        auto text = url::encode_url(url::EncodeUrlArgs{std::move(option)});
        if (!text) return ipc::fail_text(text.error().message());
        return json_string(*text);
      },
      Arg{"option", UrlOptionReader{}}));
  table.push_back(sync_command(
      "decode_url",
      [](const CallInfo&, std::string text) -> CommandOutcome {
        auto option = url::decode_url(url::DecodeUrlArgs{std::move(text)});
        if (!option) return ipc::fail_text(option.error().message());
        return ipc::reply_json(write_url_option(*option));
      },
      ipc::text("url")));

  // SQL statement utilities.
  table.push_back(sync_command(
      "statement_readonly",
      [](const CallInfo&, sql_text::SqlEngineKind db, std::string sql) {
        return ipc::reply_json(sql_text::statement_readonly(sql_text::dialect_of(db), sql) ? "true" : "false");
      },
      Arg{"db", EngineKindReader{}}, ipc::borrowed_text("sql")));
  // An empty list of positions is a successful reply; a null failure means that no positions could
  // be worked out.
  table.push_back(sync_command(
      "statements_position",
      [](const CallInfo&, sql_text::SqlEngineKind db, std::string sql) -> CommandOutcome {
        auto positions = sql_text::statements_position(sql_text::dialect_of(db), sql);
        if (!positions) return fail(ipc::failure_json("null"));  // this command's failure is null
        return ipc::reply_json(write_statement_positions(*positions));
      },
      Arg{"db", EngineKindReader{}}, ipc::borrowed_text("sql")));
  table.push_back(sync_command(
      "minify",
      [](const CallInfo&, sql_text::SqlEngineKind db, std::string sql) {
        return json_string(sql_text::minify(sql_text::dialect_of(db), sql));
      },
      Arg{"db", EngineKindReader{}}, ipc::text("sql")));
  table.push_back(sync_command(
      "format", [](const CallInfo&, std::string sql) { return json_string(sql_text::format(sql)); }, ipc::text("sql")));
  table.push_back(sync_command(
      "ddl_type",
      [](const CallInfo&, sql_text::SqlEngineKind db, std::vector<std::string> sqls) {
        // The span only views sqls, which lives until the lambda returns. Both fields are
        // booleans, so the reply can be put together by hand without escaping.
        auto t = sql_text::ddl_type(sql_text::dialect_of(db), std::span<const std::string>(sqls));
        return ipc::reply_json(std::string("{\"table\":") + (t.table ? "true" : "false") + ",\"suggest\":" +
                               (t.suggest ? "true" : "false") + "}");
      },
      Arg{"db", EngineKindReader{}}, ipc::texts("sqls")));

  // ---- Window commands (asynchronous).
  table.push_back(async_command("show_connections_window", std::bind_front(&show_connections_window, a)));
  // bind_front fixes the application pointer as the first parameter; the call's own values follow.
  // Argument readers must therefore be listed in the order of the function's remaining parameters.
  table.push_back(
      async_command("show_settings_window", std::bind_front(&show_settings_window, a), ipc::optional_text("tab")));

  table.push_back(async_command("show_backup_window", std::bind_front(&show_backup_window, a),
                                ipc::record("connection", &connection_config::connection_item_result_from_value)));
  // The last two arguments are both booleans, so swapping their readers would still compile and
  // silently exchange their meaning.
  table.push_back(async_command("new_database_window", std::bind_front(&new_database_window, a),
                                ipc::record("connection", &connection_config::connection_item_result_from_value),
                                ipc::boolean("closeConnectionsWindow"), ipc::boolean("reopenIfExists")));

  // Subsystems that register their own commands.
  app_client::add_client_store_commands(table, *a, std::move(services.store));
  // Held in a local because it is needed twice: passing it on with a move below would leave
  // nothing for database->store. It must not be null, whereas the client store may be absent.
  auto database = std::move(services.database);
  app_database::add_database_commands(table, database);
  app_batch_insert::add_batch_insert_commands(table, a->runtime);
  app_batch_insert::add_sql_batch_insert_command(table, database->store);
  app_backup::add_backup_commands(table, a->shell, a->runtime);

  // Runs after every subsystem has appended its entries; from here on the table is const and can
  // be shared between calls.
  return std::make_shared<const ipc::CommandTable>(std::move(table));
}

namespace {

// Keeps the shell states alive as long as the shell holds the handler.
class AppInvokeHandler final : public platform::InvokeHandler {
 public:
  // The table keeps a pointer to states_, so that member has to be built before handler_. The
  // application is only referenced and must outlive this object.
  AppInvokeHandler(app::App& app, CommandServices services)
      : handler_(make_command_table(app, states_, std::move(services)), app.runtime.executor()) {}
  bool handle(platform::InvokeRequest& request) override { return handler_.handle(request); }

 private:
  // Keep this member above handler_. Members are built in declaration order and destroyed in
  // reverse, so the states exist before the table points to them and until the handler is gone.
  ShellStates states_;
  ipc::InvokeHandler handler_;
};

}  // namespace

// Each call builds a new handler with its own shell states: the search text, update answer and
// restart flag start afresh and are not shared with an earlier handler.
std::shared_ptr<platform::InvokeHandler> make_invoke_handler(app::App& app, CommandServices services) {
  return std::make_shared<AppInvokeHandler>(app, std::move(services));
}

}  // namespace velmorine::app_commands
