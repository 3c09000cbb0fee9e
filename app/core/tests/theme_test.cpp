/*
 * Checks how a theme is read from its file, parsed from a command argument, and applied and saved
 * by set_theme. The failure tests provoke real file system errors and share one expectation: the
 * shell shows the new theme, the call reports the error, and the old file keeps its word. Process
 * limits and mounts are undone before the results are checked.
 */
#include <app/theme.hpp>

#include <platform_fake/fake_shell.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmorine::app {
namespace {

// The temporary stream is closed at the end of the statement, so the text has been handed to the
// file system when write returns.
void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The content is compared whole, without trimming or case folding: "dark" followed by a newline
// reads as Auto, just like a missing or empty file.
TEST(ThemeFile, OnlyExactWordsCount) {
  test_support::TempDir dir;
  auto file = dir.path() / ".theme";
  EXPECT_EQ(read_theme(file), Theme::Auto);  // missing
  struct Case {
    const char* text;
    Theme theme;
  } cases[] = {{"dark", Theme::Dark}, {"light", Theme::Light}, {"auto", Theme::Auto}, {"Dark", Theme::Auto},
               {"dark\n", Theme::Auto}, {" light", Theme::Auto}, {"", Theme::Auto}};
  for (const auto& c : cases) {
    write(file, c.text);
    EXPECT_EQ(read_theme(file), c.theme) << c.text;
  }
}

TEST(ThemeCommands, SetAppliesThenWritesTheWord) {
  test_support::TempDir dir;
  auto file = dir.path() / ".theme";
  platform_fake::FakeShell shell;
  EXPECT_EQ(set_theme(shell, Theme::Dark, file).value(), "null");
  EXPECT_EQ(read(file), "dark");
  EXPECT_EQ(shell.theme(), platform::AppTheme::Dark);
  // An unwritable place still applies the theme, but says it was not saved.
  EXPECT_EQ(set_theme(shell, Theme::Light, dir.path() / "no" / ".theme").error(),
            "Failed to save the theme: No such file or directory");
  EXPECT_EQ(shell.theme(), platform::AppTheme::Light);
  EXPECT_EQ(read(file), "dark");
}

// A write the file system refuses half-way (here the process's file-size
// limit, which needs no privileges) is reported, and the saved theme stays.
TEST(ThemeCommands, AWriteThatFailsIsReportedAndKeepsTheSavedTheme) {
  test_support::TempDir dir;
  auto file = dir.path() / ".theme";
  write(file, "dark");
  platform_fake::FakeShell shell;
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with "File too large" instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  // The soft limit alone is lowered, so it can be raised again without privileges. "light" needs 5
  // bytes and 2 are allowed; writing over the old file directly would have left "li" there.
  tiny.rlim_cur = 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  auto saved = set_theme(shell, Theme::Light, file);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Failed to save the theme: File too large");
  EXPECT_EQ(shell.theme(), platform::AppTheme::Light);
  EXPECT_EQ(read(file), "dark");
  // The one entry is .theme itself: the failed save leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A full disk: a one-page tmpfs filled up (mounting needs root; elsewhere the
// test above covers the same path).
TEST(ThemeCommands, AFullDiskIsReported) {
  test_support::TempDir dir;
  auto disk = dir.path() / "disk";
  std::filesystem::create_directory(disk);
  if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0)
    GTEST_SKIP() << "no tmpfs of our own here";
  auto file = disk / ".theme";
  write(file, "dark");
  {
    std::ofstream fill(disk / "fill", std::ios::binary);
    std::string block(512, 'x');
    // Flushing after each 512-byte block makes the stream meet the full disk here rather than at
    // some later write.
    while (fill << block && fill.flush()) {
    }
  }
  platform_fake::FakeShell shell;
  auto saved = set_theme(shell, Theme::Light, file);
  // Both results are copied out before the unmount, which takes the files away, and checked after
  // it, so a failed check leaves no mount behind.
  std::string error = saved ? "saved" : saved.error();
  std::string kept = read(file);
  ::umount(disk.c_str());
  EXPECT_EQ(error, "Failed to save the theme: No space left on device");
  EXPECT_EQ(kept, "dark");
}

// A theme is accepted as a string or as an object with one theme key whose value is null. The
// words are case-sensitive, and a second key, a non-null value or a number is refused.
TEST(ThemeCommands, ArgumentForms) {
  EXPECT_EQ(theme_from_json_value("\"light\"").value(), Theme::Light);
  EXPECT_EQ(theme_from_json_value("{\"dark\":null}").value(), Theme::Dark);
  EXPECT_EQ(theme_from_json_value("\"DARK\"").error(), "unknown variant `DARK`, expected one of `auto`, `light`, `dark`");
  EXPECT_FALSE(theme_from_json_value("{\"dark\":1}"));
  EXPECT_FALSE(theme_from_json_value("{\"dark\":null,\"light\":null}"));
  EXPECT_FALSE(theme_from_json_value("3"));
}

}  // namespace
}  // namespace velmorine::app
