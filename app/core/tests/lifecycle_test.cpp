/*
 * Checks what closing a window or leaving the application does to saved geometry, connections and
 * the remaining windows. The tests open windows through the ordinary open functions, let the
 * fixture's shell play the user closing them, and then inspect the state table, the removed
 * connections and the shell. Closing saves geometry and drops the connection for database and
 * backup windows, and these steps must not depend on each other's success. When the last window is
 * not the connections window, that one is opened in its place.
 */
#include <app/lifecycle.hpp>
#include <app/windows.hpp>

#include "support/app_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmorine::app {
namespace {

using testing::AppFixture;

ConnectionItem item(std::string cid) {
  return {cid, "n", R"({"type":"SQLite","options":{"path":"/x.db","readonly":false,"initial":null}})"};
}

// The opener is a coroutine, so it is run to its end here; r covers the wait and *r the opening
// itself. A failed ASSERT_TRUE leaves only this helper, not the calling test.
void open_db(AppFixture& f, const std::string& cid) {
  auto r = wait_on_runtime(f.app, open_database_window(&f.app, item(cid), false, false));
  ASSERT_TRUE(r && *r);
}

// Sizes and positions are divided by the scale: 1350 / 1.5 is 900, 1001 / 2 = 500.5 becomes 501
// and -999 / 2 = -499.5 becomes -500. NaN or negative sizes become 0, and positions too large for
// 32 bits stop at the limits.
TEST(Geometry, ToLogicalRoundsHalvesAwayFromZero) {
  EXPECT_EQ(to_logical(1.5, {1350, 900}, {-15, 30}), (WindowState{900, 600, -10, 20}));
  EXPECT_EQ(to_logical(2, {1001, 10}, {-999, 0}), (WindowState{501, 5, -500, 0}));
  EXPECT_EQ(to_logical(1, {NAN, -5}, {1e12, -1e12}), (WindowState{0, 0, 2147483647, -2147483647 - 1}));
}

TEST(CloseHandling, OnlyConnectionsWindowEndsTheApplication) {
  AppFixture f;
  ASSERT_TRUE(open_connections_window(f.app));
  f.shell.set_geometry("connections", 1, {700, 450}, {5, 6});
  f.shell.user_closes("connections");
  EXPECT_TRUE(f.shell.window_labels().empty());
  EXPECT_EQ(f.app.window_states->get_window_state("connections"), (WindowState{700, 450, 5, 6}));
  EXPECT_TRUE(f.services->removed().empty());
  EXPECT_EQ(f.shell.quit_status(), 0);
}

TEST(CloseHandling, LastDatabaseWindowShowsConnectionsFirst) {
  AppFixture f;
  f.app.window_states->insert("connections", {800, 500, 1, 2});
  open_db(f, "db1");
  f.shell.clear_log();
  f.shell.user_closes("db1");
  EXPECT_EQ(f.shell.window_labels(), (std::vector<std::string>{"connections"}));
  // The saved width of 800 shows that the replacement window uses stored geometry instead of its
  // default 660.
  EXPECT_EQ(f.shell.window("connections")->settings.width, 800);
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"db1"}));
  EXPECT_FALSE(f.shell.quit_status());
  EXPECT_TRUE(f.app.window_states->get_window_state("db1"));
}

TEST(CloseHandling, LastSettingsWindowShowsConnectionsWithoutRemoving) {
  AppFixture f;
  ASSERT_TRUE(open_settings_window(f.app, std::nullopt));
  f.shell.user_closes("settings");
  EXPECT_TRUE(f.shell.has_window("connections"));
  // The settings window stands for no connection, so closing it must not remove one.
  EXPECT_TRUE(f.services->removed().empty());
}

TEST(CloseHandling, DatabaseWindowAmongOthers) {
  AppFixture f;
  ASSERT_TRUE(open_connections_window(f.app));
  open_db(f, "db1");
  // Creating the connections window was logged above; without clearing, that entry would be
  // counted below.
  f.shell.clear_log();
  f.shell.user_closes("db1");
  auto log = f.shell.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "create connections"), 0);
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"db1"}));
}

// Labels are marked as removed while their windows are still open. Closing must then not bring the
// geometry back, yet must still drop both connections.
TEST(CloseHandling, RemovedLabelSavesNothingButStillRemoves) {
  AppFixture f;
  ASSERT_TRUE(open_connections_window(f.app));
  ASSERT_TRUE(open_backup_window(f.app, item("c9")));
  open_db(f, "c9");
  f.app.window_states->remove_window_state("c9");
  f.app.window_states->remove_window_state("backup_c9");
  f.shell.user_closes("c9");
  f.shell.user_closes("backup_c9");
  EXPECT_FALSE(f.app.window_states->get_window_state("c9"));
  EXPECT_FALSE(f.app.window_states->get_window_state("backup_c9"));
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"c9", "backup_c9"}));
}

TEST(CloseHandling, BackupWindowSavesUnderItsLabel) {
  AppFixture f;
  ASSERT_TRUE(open_connections_window(f.app));
  ASSERT_TRUE(open_backup_window(f.app, item("c2")));
  f.shell.user_closes("backup_c2");
  EXPECT_TRUE(f.app.window_states->get_window_state("backup_c2"));
  // The removal uses the full window label, not the bare cid c2, so closing a backup is kept apart
  // from the database window's connection.
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"backup_c2"}));
}

TEST(CloseHandling, UnreadableGeometrySkipsOnlyTheSave) {
  AppFixture f;
  open_db(f, "db1");
  f.shell.set_geometry_fails("db1", true);
  f.shell.user_closes("db1");
  EXPECT_FALSE(f.app.window_states->get_window_state("db1"));
  EXPECT_TRUE(f.shell.has_window("connections"));
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"db1"}));
}

TEST(CloseHandling, ConnectionsWindowFailureIsReportedNotFatal) {
  AppFixture f;
  open_db(f, "db1");
  // Has to come after open_db, or the database window itself would be the creation that fails.
  f.shell.fail_next_create("no display");
  ::testing::internal::CaptureStderr();
  f.shell.user_closes("db1");
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Failed to show connections window: no display\n");
  EXPECT_EQ(f.services->removed(), (std::vector<std::string>{"db1"}));
}

// Covers three exits: with no windows no file appears; with two readable windows both are saved,
// db1 as 1800 / 2 by 1200 / 2; with one unreadable window nothing is written, although the other
// could still be read.
TEST(ExitHandling, WritesOnceOnlyWithReadableWindows) {
  AppFixture f;
  on_app_exit(f.app);
  EXPECT_FALSE(std::filesystem::exists(f.state_file));
  ASSERT_TRUE(open_connections_window(f.app));
  open_db(f, "db1");
  f.shell.set_geometry("db1", 2, {1800, 1200}, {0, 0});
  on_app_exit(f.app);
  auto table = load_window_states(f.state_file);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at("db1"), (WindowState{900, 600, 0, 0}));
  // Without this the file from the previous exit would still exist and hide whether the last one
  // wrote anything.
  std::filesystem::remove(f.state_file);
  f.shell.set_geometry_fails("db1", true);
  on_app_exit(f.app);
  EXPECT_FALSE(std::filesystem::exists(f.state_file));
}

}  // namespace
}  // namespace velmorine::app
