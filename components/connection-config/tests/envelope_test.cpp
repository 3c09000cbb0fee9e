// The ConnectionConfig envelope: the kind name, the object and array forms,
// from stored text and from a command argument.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <connection_config/kinds.hpp>

#include "support/adapter.hpp"

using conncfg_test::read_argument;
using conncfg_test::read_stored;

namespace {

// Valid options that leave out `initial`, which shows that the member may be absent on reading.
constexpr const char* sqlite_options = R"({"path":"a.db","readonly":false})";
// What sqlite_options looks like once read and written again: the absent `initial` comes back as
// an explicit null.
constexpr const char* sqlite_written =
    R"({"type":"SQLite","options":{"path":"a.db","readonly":false,"initial":null}})";

// Every accepted name, as the unknown-variant error lists them (the list
// itself is pinned in kind_table_test.cpp).
const std::string all_29_names = [] {
  // These seven characters are what the size test in the loop counts.
  std::string out = "one of ";
  for (const auto& accepted : velmorine::connection_config::accepted_connection_kind_names) {
    // A size above 7 means that a name has already been added, so the first name gets no comma
    // before it.
    if (out.size() > 7) out += ", ";
    out += "`" + std::string(accepted.name) + "`";
  }
  return out;
}();

// Puts sqlite_options in place of each OPT. The search starts again from the front after every
// replacement, which ends only because sqlite_options does not itself contain the capitals OPT.
std::string with(std::string_view pattern) {
  std::string out(pattern);
  for (auto at = out.find("OPT"); at != std::string::npos; at = out.find("OPT"))
    out.replace(at, 3, sqlite_options);
  return out;
}

std::string without_position(const std::string& text) {
  return std::regex_replace(text, std::regex(" at line [0-9]+ column [0-9]+$"), "");
}

// One input with its outcome for each of the two sources. They need separate columns because
// stored text is parsed while it is read, whereas an argument is already a parsed value: a numeric
// `type` is "expected value" in text but "invalid type: integer `5`" in an argument.
struct EnvelopeCase {
  const char* input;   // OPT stands for valid SQLite options
  const char* stored;  // "" = reads sqlite_written; else the message (without position)
  const char* argument;
};

// The sources differ in three rows: a `type` that is an empty map, a `type` that is a number, and
// an array with a third element. Members with unknown names are ignored, and `type` and `options`
// may come in either order. When both are absent, `type` is the one reported.
const EnvelopeCase envelope_cases[] = {
    {R"({"type":"SQLite","options":OPT})", "", ""},
    {R"({"options":OPT,"type":"SQLite"})", "", ""},
    {R"(["SQLite",OPT])", "", ""},
    {R"({"note":{"a":[1]},"type":"SQLite","zz":1,"options":OPT})", "", ""},
    {R"({"options":OPT})", "missing field `type`", "missing field `type`"},
    {R"({"type":"SQLite"})", "missing field `options`", "missing field `options`"},
    {R"({})", "missing field `type`", "missing field `type`"},
    {R"({"type":{"SQLite":null},"options":OPT})", "", ""},
    {R"({"type":{"SQLite":1},"options":OPT})", "invalid type: integer `1`, expected unit",
     "invalid type: integer `1`, expected unit"},
    {R"({"type":{},"options":OPT})", "expected value",
     "invalid value: map, expected map with a single key"},
    {R"({"type":5,"options":OPT})", "expected value",
     "invalid type: integer `5`, expected string or map"},
    {R"([])", "invalid length 0, expected adjacently tagged enum ConnectionConfig",
     "invalid length 0, expected adjacently tagged enum ConnectionConfig"},
    {R"(["SQLite"])", "invalid length 1, expected adjacently tagged enum ConnectionConfig",
     "invalid length 1, expected adjacently tagged enum ConnectionConfig"},
    {R"(["SQLite",OPT,0])", "trailing characters",
     "invalid length 3, expected fewer elements in array"},
    {R"([1,OPT])", "invalid type: integer `1`, expected variant identifier",
     "invalid type: integer `1`, expected variant identifier"},
    {R"("SQLite")", "invalid type: string \"SQLite\", expected adjacently tagged enum ConnectionConfig",
     "invalid type: string \"SQLite\", expected adjacently tagged enum ConnectionConfig"},
    {R"(7)", "invalid type: integer `7`, expected adjacently tagged enum ConnectionConfig",
     "invalid type: integer `7`, expected adjacently tagged enum ConnectionConfig"},
    // A repeated key is refused from an argument too, whichever value is later.
    {R"({"type":"SQLite","type":"SQLite","options":OPT})", "duplicate field `type`", "duplicate field `type`"},
    {R"({"type":"SQLite","options":OPT,"options":OPT})", "duplicate field `options`", "duplicate field `options`"},
    {R"({"type":"SQLite","options":OPT,"type":"PostgreSQL"})", "duplicate field `type`", "duplicate field `type`"},
    // The options of an unknown kind are not examined.
    {R"({"type":"Postgres","options":5})",
     "unknown variant `Postgres`, expected one of `SQLite`", "unknown variant `Postgres`, expected one of `SQLite`"},
};

}  // namespace

// Each input is read twice, once as stored text and once as an argument, and both results go
// through the same check.
TEST(Envelope, ObjectAndArrayForms) {
  for (const auto& c : envelope_cases) {
    std::string input = with(c.input);
    auto stored = read_stored(input);
    auto argument = read_argument(input);
    // An ASSERT in this lambda returns from the lambda only, so a failed stored check still lets
    // the argument check and the remaining rows run.
    auto check = [&](const conncfg_test::Outcome& got, const char* expect, bool positioned) {
      std::string want = expect;
      // An empty expectation means that the input must be accepted, and each accepted form must be
      // written back as the same sqlite_written text.
      if (want.empty()) {
        EXPECT_TRUE(got.ok) << input << ": " << got.text;
        if (got.ok) {
          EXPECT_EQ(got.text, sqlite_written) << input;
        }
        return;
      }
      ASSERT_FALSE(got.ok) << input;
      std::string message = positioned ? without_position(got.text) : got.text;
      // If stripping changed nothing, the stored error carried no position, and that is a failure
      // in its own right.
      if (positioned) {
        EXPECT_NE(message, got.text) << input << ": no position in " << got.text;
      }
      // Rows for an unknown kind stop after the first accepted name, so only that much of the
      // message is compared. The full list is checked in the test below.
      if (want.rfind("unknown variant", 0) == 0) {
        EXPECT_EQ(message.substr(0, want.size()), want) << input;
      } else {
        EXPECT_EQ(message, want) << input;
      }
    };
    check(stored, c.stored, true);
    check(argument, c.argument, false);
  }
}

// The names are near misses: a shortened one, one in the wrong case, one with a trailing space and
// an empty one. Matching neither trims nor folds case, and the message quotes the name exactly as
// it was given.
TEST(Envelope, UnknownKindListsAll29Names) {
  for (const char* name : {"Postgres", "sqlite", "SQLite ", ""}) {
    std::string expect = std::string("unknown variant `") + name + "`, expected " + all_29_names;
    std::string input = std::string(R"({"type":")") + name + R"(","options":{}})";
    auto argument = read_argument(input);
    // The argument error is compared whole, without stripping, so a position appended to it would
    // fail the test.
    ASSERT_FALSE(argument.ok);
    EXPECT_EQ(argument.text, expect);
    auto stored = read_stored(input);
    ASSERT_FALSE(stored.ok);
    EXPECT_EQ(without_position(stored.text), expect);
  }
}

// An alias is accepted on reading but not kept: LibSQL is written as Turso and FastSQLite as
// Rqlite. The database tag inside the Turso options behaves alike, with `file` read and `libsql`
// written. Members left out of the input, here `readonly` and `initial`, appear in the output with
// their defaults.
TEST(Envelope, AliasesAreWrittenWithTheDisplayName) {
  auto turso = read_argument(
      R"(["LibSQL",{"database":{"type":"file","options":{"path":"p"}}}])");
  ASSERT_TRUE(turso.ok) << turso.text;
  EXPECT_EQ(turso.text,
            R"({"type":"Turso","options":{"database":{"type":"libsql","options":{"path":"p"}},"readonly":false,"initial":null}})");
  auto rqlite = read_stored(R"({"type":"FastSQLite","options":{"https":false,"allow_invalid_certs":true,"readonly":true}})");
  ASSERT_TRUE(rqlite.ok) << rqlite.text;
  // Only the first 26 characters are compared, which is the length of the expected text up to the
  // closing quote of "options".
  EXPECT_EQ(rqlite.text.substr(0, 26), R"({"type":"Rqlite","options")");
}

// Errors of the JSON syntax itself, which only stored text can have because an argument is parsed
// beforehand. The last case breaks inside the value of an unknown key, so skipping a value still
// checks its syntax.
TEST(Envelope, StoredTextSyntax) {
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"x", "expected value"},
      {"{\"type\":\"SQLite\",\"options\":{\"path\":\"a\",\"readonly\":false}} x", "trailing characters"},
      {"{\"type\" \"SQLite\"}", "expected `:`"},
      {"{\"type\":\"SQLite\",\"options\":{\"path\":\"a\",\"readonly\":false,\"x\":[1,2}}",
       "expected `,` or `]`"},
  };
  // The message is compared without its position, then the stripped text is compared with the
  // original to make sure that a position was present.
  for (const auto& c : cases) {
    auto got = read_stored(c.text);
    ASSERT_FALSE(got.ok) << c.text;
    EXPECT_EQ(without_position(got.text), c.message) << c.text;
    EXPECT_NE(without_position(got.text), got.text) << c.text;
  }
  // A skipped value may be nested, as long as it is well formed.
  auto skipped = read_stored(
      R"({"type":"SQLite","options":{"path":"a.db","readonly":false,"initial":null,"x":[1,2,{"y":null}]}})");
  ASSERT_TRUE(skipped.ok) << skipped.text;
  EXPECT_EQ(skipped.text, sqlite_written);
}

TEST(Envelope, StoredErrorsCarryTheirPosition) {
  auto got = read_stored("{\"type\":\"SQLite\",\n\"options\":{\"path\":\"a\"}}");
  ASSERT_FALSE(got.ok);
  EXPECT_EQ(got.text, "missing field `readonly` at line 2 column 22");
}

TEST(Envelope, SkippedValuesMayNestDeeply) {
  // A value under a key that names no field is skipped without counting
  // against the nesting limit of stored text.
  std::string deep = std::string(1000, '[') + std::string(1000, ']');
  // The value of `x` is 1000 arrays deep and well formed. Since it is skipped, the result equals
  // that of options without `x`.
  auto skipped = read_stored(R"({"type":"SQLite","options":{"path":"a.db","readonly":false,"x":)" + deep + "}}");
  ASSERT_TRUE(skipped.ok) << skipped.text;
  EXPECT_EQ(skipped.text, sqlite_written);
}
