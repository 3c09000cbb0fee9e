// The application's commands through its invoke handler, on the recording
// shell: each step is one request and the answer the page would get.
#include <app/data_dir.hpp>
#include <app/memory_services.hpp>
#include <app/window_state.hpp>
#include <app_commands/commands.hpp>
#include <app_commands/font_families.hpp>
#include <client_store/client.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/write.hpp>
#include <platform_fake/fake_shell.hpp>
#include <platform_fake/line_reply.hpp>
#include <runtime/runtime.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>


using namespace velmorine;

namespace {

const std::filesystem::path& data_dir() {
  // Created on the first call and shared by all tests in the process, so files written by one test
  // are still there for the next.
  static test_support::TempDir dir;
  return dir.path();
}

// One store for the whole run, as the application keeps one for its lifetime.
std::optional<client_store::Client> test_store() {
  // Calling data_dir() in this initialiser means the directory object is complete before the store
  // is, so at exit the store is destroyed first.
  static const auto store = client_store::open_client_store((data_dir() / "data.db").string());
  // A store that fails to open is passed on as nullopt, and the handler is then built without one.
  if (!store) return std::nullopt;
  return *store;
}

// Each test gets its own shell, runtime, application and handler, so windows and recorded events
// start empty. The data directory and the store are shared between tests.
struct Commands : ::testing::Test {
  Commands() {
    // `app` starts with a null window_states, which has to be set before any window is opened. The
    // handler already exists at this point, but no command has run yet.
    app.window_states = std::make_shared<app::WindowStateManager>(data_dir() / ".window-state", app::WindowStateTable{});
  }
  // The order of these members matters. `app` holds references to `shell` and `rt`, and `handler`
  // is built from `app`, so each must be declared after what it uses; destruction then runs the
  // other way round.
  platform_fake::FakeShell shell;
  runtime::Runtime rt{2, 1};
  app::App app{shell, rt, std::make_shared<app::MemoryStartupServices>(), nullptr, app::DataDir{data_dir()}};
  std::shared_ptr<platform::InvokeHandler> handler = app_commands::make_invoke_handler(
      app, {test_store(), app_database::make_database_state(&rt.blocking_pool())});

  // "ok <json>", "err <json>", or "not found" when the handler declines.
  std::string invoke(const std::string& cmd, const std::string& payload = "{}", const std::string& window = "connections") {
    return platform_fake::invoke_and_pump(shell, *handler, cmd, payload, window);
  }
};

// One request and its full answer, including the "ok" or "err" prefix. The pointers refer to
// string literals, so the rows own nothing.
struct Step {
  const char* window;
  const char* cmd;
  const char* payload;
  const char* expected;
};

}  // namespace

// The rows depend on one another and must stay in order. A refused request has to leave the
// earlier state alone: after the set without a value the search text is still "prod db", and after
// the number 1 the update flag is still null. The last rows show that command names are compared
// exactly, including case and a trailing space.
TEST_F(Commands, ShellStateCommandsInOrder) {
  const Step steps[] = {
      // Right after start.
      {"connections", "get_connections_search", "{}", R"(ok "")"},
      {"connections", "get_app_update_available", "{}", "ok null"},
      {"connections", "get_wait_app_restart", "{}", "ok false"},
      {"connections", "is_portable", R"({"x":1})", "ok true"},
      // The search text outlives the window that set it.
      {"connections", "set_connections_search", R"({"value":"prod db"})", "ok null"},
      {"settings", "get_connections_search", "{}", R"(ok "prod db")"},
      {"connections", "set_connections_search", "{}",
       R"(err "invalid args `value` for command `set_connections_search`: command set_connections_search missing required key value")"},
      {"connections", "get_connections_search", "{}", R"(ok "prod db")"},
      // The update flag: a number is refused and changes nothing.
      {"settings", "set_app_update_available", R"({"available":1})",
       R"(err "invalid args `available` for command `set_app_update_available`: invalid type: integer `1`, expected a boolean")"},
      {"settings", "get_app_update_available", "{}", "ok null"},
      {"settings", "set_app_update_available", R"({"available":false})", "ok null"},
      {"settings", "get_app_update_available", "{}", "ok false"},
      {"settings", "set_app_update_available", R"({"available":true})", "ok null"},
      {"settings", "get_app_update_available", "{}", "ok true"},
      {"settings", "set_wait_app_restart", "{}", "ok null"},
      {"settings", "set_wait_app_restart", "{}", "ok null"},
      {"settings", "get_wait_app_restart", "{}", "ok true"},
      // Names outside the table.
      {"connections", "get_macos_titlebar_height", "{}", "not found"},
      {"connections", "Is_portable", "{}", "not found"},
      {"connections", "is_portable ", "{}", "not found"},
  };
  // EXPECT lets the later rows run after a mismatch, and the streamed command and payload tell
  // which row failed.
  for (const auto& s : steps) EXPECT_EQ(invoke(s.cmd, s.payload, s.window), s.expected) << s.cmd << " " << s.payload;
}

// Works on a ShellStates of its own, without the handler. The text is set before poisoning, so the
// empty answer comes from the poisoned state and not from a missing value.
TEST_F(Commands, BrokenSearchLockReadsEmptyAndDropsWrites) {
  app_commands::ShellStates states;
  states.connections_search.set("kept");
  states.connections_search.poison();
  EXPECT_EQ(states.connections_search.get(), "");
  // This write must be dropped without an error, and the next read must still be empty.
  states.connections_search.set("new");
  EXPECT_EQ(states.connections_search.get(), "");
}

// The first valid request builds the settings window without a tab. The second finds it open, so
// "agents" has to reach the page as an event and not through a start-up script. The refused number
// comes first and must leave no trace in the events counted below.
TEST_F(Commands, SettingsWindowTabs) {
  const Step steps[] = {
      {"connections", "show_settings_window", R"({"tab":5})",
       R"(err "invalid args `tab` for command `show_settings_window`: invalid type: integer `5`, expected a string")"},
      {"connections", "show_settings_window", R"({"tab":null})", "ok null"},
      {"connections", "show_settings_window", R"({"tab":"agents"})", "ok null"},
      {"connections", "show_connections_window", "{}", "ok null"},
  };
  for (const auto& s : steps) EXPECT_EQ(invoke(s.cmd, s.payload, s.window), s.expected) << s.cmd << " " << s.payload;
  // Asserted because the next line dereferences the window.
  ASSERT_TRUE(shell.window("settings"));
  EXPECT_FALSE(shell.window("settings")->settings.init_script.has_value());  // built without a tab
  // Exactly one event: neither the null tab nor showing the connections window may send any. This
  // is an assertion because element 0 is read next.
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].event, "switch-settings-tab");
  // The payload is JSON, so the quotes belong to the expected text.
  EXPECT_EQ(shell.events()[0].payload_json, R"("agents")");
  EXPECT_TRUE(shell.window("connections"));
}

// Covers argument reading and the replies of commands that mostly need no earlier step; only
// get_theme relies on the row before it. Records are accepted as an object or as an array in field
// order, and an engine as a name or as an object such as {"SQLite":null}. A repeated query name
// keeps its last value, so db=2&db=3 gives "3". Port 70000 is refused because a u16 ends at 65535.
TEST_F(Commands, ThemeUrlAndStatementCommands) {
  // In "SELECT 1; SELECT 2" the semicolon is at column 9, so the first statement ends at 10, just
  // past it, and the second starts at 11, after the space. The second has no semicolon and gets
  // the large end column. An unclosed quote is answered with "err null", without a message.
  const Step steps[] = {
      {"settings", "set_theme", R"({"theme":"Dark"})",
       R"(err "invalid args `theme` for command `set_theme`: unknown variant `Dark`, expected one of `auto`, `light`, `dark`")"},
      {"settings", "set_theme", R"({"theme":"light"})", "ok null"},
      {"settings", "get_theme", "{}", R"(ok "light")"},
      {"connections", "decode_url", R"({"url":"redis://:pw@cache:6380?db=2&db=3&a=1"})",
       R"(ok {"scheme":"redis","host":"cache","username":"","password":"pw","port":6380,"path":"","query":{"db":"3","a":"1"}})"},
      {"connections", "encode_url",
       R"({"option":["postgres","db.local","me",null,5432,"/app",{"sslmode":"require"}]})",
       R"(ok "postgres://me@db.local:5432/app?sslmode=require")"},
      {"connections", "encode_url", R"({"option":["postgres","h","me"]})",
       R"(err "invalid args `option` for command `encode_url`: invalid length 3, expected struct UrlOption with 7 elements")"},
      {"connections", "encode_url",
       R"({"option":{"scheme":"s","username":"","path":"","query":{},"port":70000}})",
       R"(err "invalid args `option` for command `encode_url`: invalid value: integer `70000`, expected u16")"},
      {"db-1", "minify", R"({"db":{"SQLite":null},"sql":"select 1"})", R"(ok "SELECT 1;")"},
      {"db-1", "format", R"([1])",
       R"(err "invalid args `sql` for command `format`: command format missing required key sql")"},
      {"db-1", "ddl_type", R"({"db":"MySQL","sqls":"x"})",
       R"(err "invalid args `sqls` for command `ddl_type`: invalid type: string \"x\", expected a sequence")"},
      {"db-1", "statements_position", R"({"db":"SQLite","sql":"SELECT 1; SELECT 2"})",
       R"(ok [{"startLine":1,"startColumn":1,"endLine":1,"endColumn":10},)"
       R"({"startLine":1,"startColumn":11,"endLine":1,"endColumn":9007199254740991}])"},
      {"db-1", "statements_position", R"({"db":"SQLite","sql":"SELECT 'open"})", "err null"},
      {"db-1", "statement_readonly", R"({"db":5,"sql":"select 1"})",
       R"(err "invalid args `db` for command `statement_readonly`: invalid type: integer `5`, expected string or map")"},
      {"db-1", "statement_readonly", R"({"db":"SQLite","sql":5})",
       R"(err "invalid args `sql` for command `statement_readonly`: invalid type: integer `5`, expected a borrowed string")"},
      {"db-1", "statements_position", R"({"db":"SQLite","sql":[]})",
       R"(err "invalid args `sql` for command `statements_position`: invalid type: sequence, expected a borrowed string")"},
      {"db-1", "minify", R"({"db":"SQLite","sql":false})",
       R"(err "invalid args `sql` for command `minify`: invalid type: boolean `false`, expected a string")"},
  };
  for (const auto& s : steps) EXPECT_EQ(invoke(s.cmd, s.payload, s.window), s.expected) << s.cmd << " " << s.payload;
}

TEST(FontFamilies, NameChoiceAndOrder) {
  using app_commands::choose_family_name;
  // No name is tagged "de-de", so the primary part "de" decides, ahead of the English name listed
  // first.
  EXPECT_EQ(choose_family_name({"Arial", "Arial DE"}, {"en", "de"}, "de-de"), "Arial DE");
  // Neither "ja-jp" nor "ja" is present, so the "en-us" name wins although it is not the first.
  EXPECT_EQ(choose_family_name({"X", "X en"}, {"fr", "en-us"}, "ja-jp"), "X en");
  // With no user language and no English name, the first name is taken.
  EXPECT_EQ(choose_family_name({"First", "Second"}, {"fr", "de"}, ""), "First");
  EXPECT_EQ(app_commands::user_language_tag("de_DE.UTF-8"), "de-de");
  EXPECT_EQ(app_commands::user_language_tag("C.UTF-8"), "");

  // This asks the fontconfig of the machine running the test. Its fonts vary, so only success and
  // the order are checked, and an empty list passes too.
  auto names = app_commands::font_families();
  ASSERT_TRUE(names) << names.error();
  EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));  // bytes: "Z" before "a"
}

// The steps build on each other: refused requests first, then a connections window, then the
// database window that replaces it, and last the backup window.
TEST_F(Commands, DatabaseAndBackupWindows) {
  // The options leave out "initial" on purpose; the start-up script checked below has it as null,
  // because the configuration is parsed and written again on the way.
  const std::string c = R"({"cid":"c1","name":"n","config":{"type":"SQLite","options":{"path":"/tmp/a.db","readonly":false}}})";
  // Each of the two flags is left out once, since neither has a default. The error names the one
  // that is missing.
  EXPECT_EQ(invoke("new_database_window", R"({"connection":)" + c + R"(,"closeConnectionsWindow":true})"),
            "err \"invalid args `reopenIfExists` for command `new_database_window`: command new_database_window missing "
            "required key reopenIfExists\"");
  // The request failed while its arguments were read, so no window may have been opened.
  EXPECT_FALSE(shell.window("c1"));
  EXPECT_EQ(invoke("new_database_window", R"({"connection":)" + c + R"(,"reopenIfExists":true})"),
            "err \"invalid args `closeConnectionsWindow` for command `new_database_window`: command new_database_window "
            "missing required key closeConnectionsWindow\"");
  // Opens the window that the next request is asked to close; without it, the check that it is
  // gone would prove nothing.
  EXPECT_EQ(invoke("show_connections_window"), "ok null");
  EXPECT_EQ(invoke("new_database_window",
                   R"({"connection":)" + c + R"(,"closeConnectionsWindow":true,"reopenIfExists":false})"),
            "ok null");
  // The window's label is the connection's cid.
  ASSERT_TRUE(shell.window("c1"));
  EXPECT_EQ(shell.window("c1")->settings.page, "database.html");
  EXPECT_EQ(*shell.window("c1")->settings.init_script,
            R"(window.__CONNECTION = '{"cid":"c1","name":"n","config":{"type":"SQLite","options":{"path":"/tmp/a.db","readonly":false,"initial":null}}}';)");
  EXPECT_FALSE(shell.window("connections"));  // asked to close once the new window was built

  EXPECT_EQ(invoke("show_backup_window", R"({"connection":)" + c + "}"), "ok null");
  // Asking again while the backup window is open must succeed as well.
  EXPECT_EQ(invoke("show_backup_window", R"({"connection":)" + c + "}"), "ok null");
  // The label is "backup_" followed by the cid, so a connection's backup window and database
  // window can be open together.
  ASSERT_TRUE(shell.window("backup_c1"));
  EXPECT_EQ(shell.window("backup_c1")->settings.page, "backup.html");
  // The array form needs all three members, so two are refused before any window work.
  EXPECT_EQ(invoke("show_backup_window", R"({"connection":["c1","n"]})"),
            "err \"invalid args `connection` for command `show_backup_window`: invalid length 2, expected struct "
            "ConnectionItemResult with 3 elements\"");
}
