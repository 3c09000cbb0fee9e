#include <app/theme.hpp>

#include <platform_fake/fake_shell.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmorine::app {
namespace {

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  EXPECT_EQ(set_theme(shell, Theme::Dark, file), "null");
  EXPECT_EQ(read(file), "dark");
  EXPECT_EQ(shell.theme(), platform::AppTheme::Dark);
  // An unwritable place still applies and still answers null.
  EXPECT_EQ(set_theme(shell, Theme::Light, dir.path() / "no" / ".theme"), "null");
  EXPECT_EQ(shell.theme(), platform::AppTheme::Light);
  EXPECT_EQ(read(file), "dark");
}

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
