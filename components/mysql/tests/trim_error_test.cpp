/*
 * Checks two small rules of the client by table: how the end of a statement is trimmed for
 * Manticore, and which errors count as having lost the connection. Neither test needs a server.
 */
#include <mysql/error.hpp>
#include <mysql/trim.hpp>

#include <gtest/gtest.h>

namespace velmorine::mysql {
namespace {

// Trimming makes one pass over white space and then one over semicolons. "SELECT 1; ;" therefore
// loses its last semicolon and stops at the space before it, leaving "SELECT 1; ".
TEST(ManticoreTrim, WhiteSpaceThenSemicolons) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"SELECT 1;  ", "SELECT 1"},
      {"SELECT CONCAT('Version: ', VERSION());", "SELECT CONCAT('Version: ', VERSION())"},
      {"SELECT 1; ;", "SELECT 1; "},
      {"SELECT 1;;;\n\t", "SELECT 1"},
      {"SELECT 1\xE3\x80\x80", "SELECT 1"},          // U+3000 ideographic space
      {"SELECT 1\xC2\xA0;\xE2\x80\xA8", "SELECT 1\xC2\xA0"},  // U+00A0 kept before the ';'
      {"SELECT 'é'", "SELECT 'é'"},
      {"", ""},
      {";;", ""},
      {"a\xff ", "a\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_manticore_statement(true, c.in), c.out) << c.in;
  // With the flag off the statement comes back untouched, trailing spaces included.
  EXPECT_EQ(trim_manticore_statement(false, "SELECT 1;  "), "SELECT 1;  ");
}

// Kind and code decide together: 2006 loses the connection as an Io error but not as Other. Server
// errors mostly leave it usable, with 1927 and 4031 as the exceptions listed here.
TEST(MySqlError, OnlyCausesThatBreakTheConnectionLoseIt) {
  struct Case { MySqlErrorKind kind; unsigned code; bool lost; };
  const Case cases[] = {
      {MySqlErrorKind::Io, 2006, true},       {MySqlErrorKind::Io, 2013, true},
      {MySqlErrorKind::Io, 2002, true},       {MySqlErrorKind::Io, 2003, true},
      {MySqlErrorKind::Driver, 2027, true},   {MySqlErrorKind::Driver, 2014, true},
      {MySqlErrorKind::Server, 1927, true},   {MySqlErrorKind::Server, 4031, true},
      {MySqlErrorKind::Server, 1064, false},  {MySqlErrorKind::Server, 1062, false},
      {MySqlErrorKind::Server, 1146, false},  {MySqlErrorKind::Server, 1045, false},
      {MySqlErrorKind::Driver, 2000, false},  {MySqlErrorKind::Other, 2006, false},
      {MySqlErrorKind::Server, 1969, false},  {MySqlErrorKind::Server, 3024, false},
      {MySqlErrorKind::Server, 1044, false},  {MySqlErrorKind::Driver, 5015, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runtime::breaks_connection(MySqlError{c.kind, c.code, "x"}.cause()), c.lost) << c.code;
}

}  // namespace
}  // namespace velmorine::mysql
