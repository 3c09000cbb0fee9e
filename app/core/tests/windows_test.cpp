/*
 * Opens each kind of window on the fake shell and checks its settings, the script handed to its
 * page, and what happens when it is open already. The shell's log and event list show the order of
 * operations, so tests clear the log after their preparation. Closing a window runs the
 * application's close handling through the fixture's hook. Database windows are opened by a
 * coroutine, which wait_on_runtime drives to its result; that result is nested, with the opening's
 * own success or error inside.
 */
#include <app/windows.hpp>

#include "support/app_fixture.hpp"

#include <json/text_reader.hpp>

#include <gtest/gtest.h>

namespace velmorine::app {
namespace {

using testing::AppFixture;

ConnectionItem sample(std::string cid = "0b0e9a44-8f33-4a4e-9e0a-6f6c2f7b0c11") {
  return {cid, "it's mine", R"({"type":"SQLite","options":{"path":"C:\\db\\a.db","readonly":false,"initial":null}})"};
}

TEST(ConnectionInitScript, EscapesQuotesAndBackslashes) {
  auto script = connection_init_script(sample());
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("it\\'s mine"), std::string::npos) << *script;
  // The path passes through two layers of escaping. One backslash is two in the config's JSON and
  // four in the script's quoted string; the literal here writes those four as eight.
  EXPECT_NE(script->find("C:\\\\\\\\db\\\\\\\\a.db"), std::string::npos) << *script;
  // Undo the script's string escaping the way the script engine would, then
  // parse the JSON the page sees.
  std::string page;
  for (std::size_t i = 0; i < script->size(); ++i) {
    // Dropping a backslash and keeping the next character is enough for the escaped quotes and
    // backslashes in the sample. It turns four backslashes into two, and the JSON parser then
    // makes them one.
    if ((*script)[i] == '\\' && i + 1 < script->size()) ++i;
    page += (*script)[i];
  }
  auto v = json::parse(page);
  ASSERT_TRUE(v) << page;
  EXPECT_EQ(*v->find("name"), json::Value("it's mine"));
  const json::Value* options = v->find("config") ? v->find("config")->find("options") : nullptr;
  ASSERT_TRUE(options);
  EXPECT_EQ(*options->find("path"), json::Value("C:\\db\\a.db"));
  EXPECT_EQ(page.substr(0, 8), "{\"cid\":\"");
}

TEST(Windows, KindsAndSavedGeometry) {
  AppFixture f;
  // Saved geometry is looked up when a window is created, so it has to be in the table before the
  // call. A negative x is kept as it is.
  f.app.window_states->insert("connections", {800, 500, -1200, 40});
  ASSERT_TRUE(open_connections_window(f.app));
  auto w = f.shell.window("connections");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->settings.page, "connections.html");
  EXPECT_EQ(w->settings.title, "Velmorine");
  EXPECT_EQ(w->settings.width, 800);
  EXPECT_EQ(w->settings.x, -1200);
  EXPECT_EQ(w->settings.y, 40);
  EXPECT_EQ(w->settings.min_width, 660);
  EXPECT_FALSE(w->settings.visible);
  EXPECT_FALSE(w->settings.decorations);
  EXPECT_FALSE(w->settings.init_script);

  ASSERT_TRUE(open_settings_window(f.app, std::string("providers")));
  auto s = f.shell.window("settings");
  // A new settings window gets its tab from the init script, so no event is sent; the event is for
  // a window that is already open.
  EXPECT_EQ(*s->settings.init_script, "window.__DEFAULT_TAB = 'providers'");
  EXPECT_FALSE(s->settings.minimizable);
  EXPECT_FALSE(s->settings.maximizable);
  // With no saved geometry the position stays unset, while the width falls back to 720.
  EXPECT_FALSE(s->settings.x);
  EXPECT_EQ(s->settings.width, 720);
  EXPECT_TRUE(f.shell.events().empty());

  ASSERT_TRUE(open_backup_window(f.app, sample("c1")));
  auto b = f.shell.window("backup_c1");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->settings.page, "backup.html");
  EXPECT_EQ(b->settings.init_script->rfind("window.__CONNECTION = '", 0), 0u);
}

TEST(Windows, OpenSettingsAgainSwitchesTab) {
  AppFixture f;
  ASSERT_TRUE(open_settings_window(f.app, std::nullopt));
  f.shell.clear_log();
  ASSERT_TRUE(open_settings_window(f.app, std::nullopt));
  // Opening again without a tab leaves the current one alone: no event is sent.
  EXPECT_TRUE(f.shell.events().empty());
  ASSERT_TRUE(open_settings_window(f.app, std::string("providers")));
  ASSERT_EQ(f.shell.events().size(), 1u);
  EXPECT_EQ(f.shell.events()[0].event, "switch-settings-tab");
  // The payload is JSON text, so the quotes are part of it.
  EXPECT_EQ(f.shell.events()[0].payload_json, "\"providers\"");
  auto log = f.shell.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "create settings"), 0);
}

TEST(Windows, RevealUnminimizesShowsFocuses) {
  AppFixture f;
  ASSERT_TRUE(open_connections_window(f.app));
  // Minimized before the log is cleared, so the log compared below holds just the three steps of
  // the reveal, in order.
  f.shell.set_minimized("connections", true);
  f.shell.clear_log();
  ASSERT_TRUE(open_connections_window(f.app));
  EXPECT_EQ(f.shell.log(), (std::vector<std::string>{"unminimize connections", "show connections", "focus connections"}));
}

TEST(Windows, DatabaseWindowReopenAndCloseConnections) {
  AppFixture f;
  auto c = sample("db1");
  ASSERT_TRUE(open_connections_window(f.app));
  // The first flag asks for the connections window to be closed afterwards, the second for an
  // existing database window to be reopened.
  auto r = wait_on_runtime(f.app, open_database_window(&f.app, c, true, true));
  ASSERT_TRUE(r && *r);
  EXPECT_TRUE(f.shell.has_window("db1"));
  EXPECT_FALSE(f.shell.has_window("connections"));

  // Existing window, no reopen: brought forward, connections left alone.
  ASSERT_TRUE(open_connections_window(f.app));
  f.shell.clear_log();
  r = wait_on_runtime(f.app, open_database_window(&f.app, c, true, false));
  ASSERT_TRUE(r && *r);
  EXPECT_TRUE(f.shell.has_window("connections"));
  EXPECT_EQ(f.shell.log(), (std::vector<std::string>{"unminimize db1", "show db1", "focus db1"}));
}

TEST(Windows, ReopenOnlyWindowGoesThroughCloseHandling) {
  AppFixture f;
  auto c = sample("db1");
  ASSERT_TRUE(wait_on_runtime(f.app, open_database_window(&f.app, c, false, false)));
  // Moved after opening, so these numbers can reach the new window only if the close saves them
  // before the window is built again.
  f.shell.set_geometry("db1", 1.0, {1000, 700}, {12, 34});
  auto r = wait_on_runtime(f.app, open_database_window(&f.app, c, true, true));
  ASSERT_TRUE(r && *r);
  auto w = f.shell.window("db1");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->settings.width, 1000);  // the geometry just saved
  EXPECT_EQ(w->settings.x, 12);
  // Closing db1, the last window, brings up the connections window. The reopened db1 then replaces
  // it, which is why the log holds both its creation and its close.
  EXPECT_FALSE(f.shell.has_window("connections"));  // shown by the close, then closed again
  auto log = f.shell.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "create connections"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "close connections"), log.end());
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"db1"}));
}

TEST(Windows, BuildFailureReachesCaller) {
  AppFixture f;
  ASSERT_TRUE(open_connections_window(f.app));
  // Set after the connections window is open, since the failure hits the next window created. The
  // shell's text reaches the caller unchanged, and the connections window stays because the new
  // one was never built.
  f.shell.fail_next_create("a window with label `db1` already exists");
  auto r = wait_on_runtime(f.app, open_database_window(&f.app, sample("db1"), true, false));
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error(), "a window with label `db1` already exists");
  EXPECT_TRUE(f.shell.has_window("connections"));
}

}  // namespace
}  // namespace velmorine::app
