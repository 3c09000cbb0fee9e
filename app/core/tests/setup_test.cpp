/*
 * Runs setup_app on a fake shell and checks the theme, windows or error it leaves. A test builds
 * an AppFixture, prepares files, arguments or failing services as needed, then calls setup_app.
 * The arguments and the default data directory belong to the process, so leftovers can reach the
 * next test.
 */
#include <app/command_line.hpp>
#include <app/data_dir.hpp>
#include <app/setup.hpp>

#include "support/app_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmorine::app {
namespace {

using testing::AppFixture;

TEST(Setup, StoreFailureStopsBeforeAnyWindow) {
  AppFixture f;
  f.services->fail_open("Local data database: file is not a database");
  auto r = setup_app(f.app);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Local data database: file is not a database");
  EXPECT_TRUE(f.shell.window_labels().empty());
  EXPECT_FALSE(f.shell.theme());
}

TEST(Setup, FirstStartShowsConnectionsWithSavedThemeAndGeometry) {
  AppFixture f;
  std::ofstream(testing::test_data_dir() / ".theme", std::ios::binary) << "dark";
  // Written after the fixture is built, because its constructor deletes this file. The record is 2
  // length bytes (0x0b = 11), 11 label bytes and four little-endian 32-bit numbers (660, 440, 100,
  // 50), 29 bytes in all; the explicit length keeps the embedded NUL bytes.
  std::ofstream(testing::test_data_dir() / ".window-state", std::ios::binary)
      << std::string("\x0b\x00" "connections" "\x94\x02\x00\x00\xb8\x01\x00\x00\x64\x00\x00\x00\x32\x00\x00\x00", 29);
  set_process_arguments({"velmorine", "--flag"});
  ASSERT_TRUE(setup_app(f.app));
  f.shell.pump_until([&] { return f.shell.has_window("connections"); });
  EXPECT_EQ(f.shell.theme(), platform::AppTheme::Dark);
  auto w = f.shell.window("connections");
  EXPECT_EQ(w->settings.x, 100);
  EXPECT_EQ(w->settings.y, 50);
  // The fixture clears the window state but not the theme, so a leftover "dark" would reach later
  // tests.
  std::filesystem::remove(testing::test_data_dir() / ".theme");
}

// Each application reads the data directory it was given, not the one some
// earlier caller in the process happened to choose.
TEST(Setup, EachAppUsesItsOwnDataDirectory) {
  // Declared before the fixture so that it is destroyed after it, and the folder outlives the
  // application using it.
  test_support::TempDir other;
  auto dir = open_data_dir(other.path() / "nested" / ".velmorine");
  EXPECT_TRUE(std::filesystem::is_directory(dir.root));
  EXPECT_EQ(dir.theme_file(), dir.root / ".theme");
  EXPECT_EQ(dir.local_store(), dir.root / "data.db");
  std::ofstream(dir.theme_file(), std::ios::binary) << "light";

  AppFixture f;
  f.app.data_dir = dir;
  set_process_arguments({"velmorine"});
  ASSERT_TRUE(setup_app(f.app));
  EXPECT_EQ(f.shell.theme(), platform::AppTheme::Light);
  f.shell.pump_until([&] { return f.shell.has_window("connections"); });
  EXPECT_EQ(f.shell.window("connections")->settings.web_data_dir, dir.webview_dir());
}

TEST(Setup, FilesThatOpenNothingStillLeaveAWindow) {
  AppFixture f;
  // The failed listing keeps the file argument from opening a window; setup still succeeds and
  // falls back to the connections window.
  f.services->fail_list("Local data database: locked");
  set_process_arguments({"velmorine", "/data/x.db"});
  ASSERT_TRUE(setup_app(f.app));
  EXPECT_TRUE(f.shell.has_window("connections"));
  set_process_arguments({});
}

TEST(Setup, FileArgumentOpensItsWindowInstead) {
  AppFixture f;
  set_process_arguments({"velmorine", "/data/x.db"});
  ASSERT_TRUE(setup_app(f.app));
  EXPECT_FALSE(f.shell.has_window("connections"));
  EXPECT_EQ(f.shell.window_labels().size(), 1u);
  set_process_arguments({});
}

}  // namespace
}  // namespace velmorine::app
