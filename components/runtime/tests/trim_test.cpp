/*
 * Checks trimming at the start, the end and both ends against one table, where each row names the
 * set of blanks to remove.
 */
#include <runtime/trim.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::runtime {
namespace {

TEST(Trim, TakesTheCallersBlanksOffEitherEnd) {
  // The sets differ on purpose: "\v a\f" stays whole under kSpaceTabLineBreaks, because vertical
  // tab and form feed are not in it and shield the space inside.
  const struct {
    std::string_view text, blanks, start, end, both;
  } cases[] = {
      {"", kAsciiWhitespace, "", "", ""},
      {" \t\n\v\f\r", kAsciiWhitespace, "", "", ""},
      {" a b ", kAsciiWhitespace, "a b ", " a b", "a b"},
      {"\v\fa\r\n", kAsciiWhitespace, "a\r\n", "\v\fa", "a"},
      {"\v a\f", kSpaceTabLineBreaks, "\v a\f", "\v a\f", "\v a\f"},
      {"\r\n a\t", kSpaceTabLineBreaks, "a\t", "\r\n a", "a"},
      {" \ta\r\n", kSpaceTab, "a\r\n", " \ta\r\n", "a\r\n"},
      {"\xc2\xa0" "a\xc2\xa0", kAsciiWhitespace, "\xc2\xa0" "a\xc2\xa0", "\xc2\xa0" "a\xc2\xa0",
       "\xc2\xa0" "a\xc2\xa0"},  // no-break space is not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_start(c.text, c.blanks), c.start) << c.text;
    EXPECT_EQ(trim_end(c.text, c.blanks), c.end) << c.text;
    EXPECT_EQ(trim(c.text, c.blanks), c.both) << c.text;
  }
  EXPECT_EQ(trim(" x\n"), "x");  // the whole ASCII set by default
  // Compiles only while trim works in constant expressions.
  static_assert(trim("  x ") == "x");
}

}  // namespace
}  // namespace velmorine::runtime
