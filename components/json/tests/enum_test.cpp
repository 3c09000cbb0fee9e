// Plain enums, adjacently tagged enums (unit, newtype and struct payloads,
// both forms, held-back payloads) and internally tagged enums.
#include <gtest/gtest.h>

#include "support/sample_records.hpp"
#include <test_support/json_sources.hpp>

namespace {

using json_test::Case;

// A name is accepted as a string or as the one key of an object whose value is a unit, so "http"
// and {"https":null} both work. No key or two keys fail, even when both keys are known names. The
// last row is cut off before its closing brace: reading the text directly gives the bare EOF
// message, and the two columns after it expect the same message behind an "unparsable test input"
// prefix.
const Case protocol_cases[] = {
    {R"("http")", R"(ok "http")"},
    {R"({"https":null})", R"(ok "https")"},
    {R"({"https":{}})", R"(ok "https")", "invalid type: map, expected unit at line 1 column 9",
     "invalid type: map, expected unit"},
    {R"({"https":1})", "invalid type: integer `1`, expected unit"},
    {R"("ftp")", "unknown variant `ftp`, expected `http` or `https`"},
    {R"({"ftp":null})", "unknown variant `ftp`, expected `http` or `https`"},
    {"{}", "invalid value: map, expected map with a single key", "expected value at line 1 column 2"},
    {R"({"http":null,"https":null})", "invalid value: map, expected map with a single key",
     "expected value at line 1 column 12"},
    {"5", "invalid type: integer `5`, expected string or map", "expected value at line 1 column 1"},
    {"null", "invalid type: null, expected string or map", "expected value at line 1 column 1"},
    {"[]", "invalid type: sequence, expected string or map", "expected value at line 1 column 1"},
    {R"({"http":null)", "", "EOF while parsing an object at line 1 column 12",
     "unparsable test input: EOF while parsing an object at line 1 column 12",
     "unparsable test input: EOF while parsing an object at line 1 column 12"},
};

// This enum has no catch-all, so `ftp` fails with the accepted names listed, whether it comes as a
// string or as a key.
TEST(PlainEnum, NamesAndOneKeyObjects) { EXPECT_JSON_CASES(sample::Protocol, protocol_cases); }

// Names are matched by exact case: "required" is not "Required" and so lands on Disabled like any
// unknown name. The catch-all covers the name only. In {"x":1} the key is taken, but its value
// must still be a unit, so the 1 is refused.
const Case tls_cases[] = {
    {R"("Required")", R"(ok "Required")"},
    {R"("required")", R"(ok "Disabled")"},
    {R"("anything")", R"(ok "Disabled")"},
    {R"({"x":1})", "invalid type: integer `1`, expected unit"},
};

TEST(PlainEnum, CatchAllTakesEveryUnknownName) { EXPECT_JSON_CASES(sample::TlsMode, tls_cases); }

// The tag is in `type` and the payload in `options`, in either order, or both stand in a
// two-element array with the tag first. Other keys, such as `note`, are skipped. The none variant
// takes a missing or null payload but no empty object, while jwt needs one. With an unknown tag
// the payload's own errors stay unreported: {"token":1} under `basic` gives the unknown variant.
// Where a repeated key is expected to collapse, its last value counts, so a second `options` of 1
// fails as an integer.
const Case auth_cases[] = {
    {R"({"type":"none"})", R"(ok {"type":"none"})"},
    {R"({"type":"none","options":null})", R"(ok {"type":"none"})"},
    {R"({"options":null,"type":"none"})", R"(ok {"type":"none"})"},
    {R"({"type":"none","options":{}})", "invalid type: map, expected unit variant Auth::None"},
    {R"({"type":"none","options":0})", "invalid type: integer `0`, expected unit variant Auth::None"},
    {R"({"type":"jwt","options":{"token":"t"}})", R"(ok {"type":"jwt","options":{"token":"t"}})"},
    {R"({"options":{"token":"t"},"note":1,"type":"jwt"})", R"(ok {"type":"jwt","options":{"token":"t"}})"},
    {R"({"type":{"jwt":null},"options":{"token":"t"}})", R"(ok {"type":"jwt","options":{"token":"t"}})"},
    {R"({"type":"jwt","options":["t"]})", "invalid type: sequence, expected struct variant Auth::Jwt"},
    {R"({"type":"jwt","options":"t"})", R"(invalid type: string "t", expected struct variant Auth::Jwt)"},
    {R"({"type":"jwt","options":{}})", "missing field `token`"},
    {R"({"type":"jwt"})", "missing field `options`"},
    {R"({"options":{"token":"t"}})", "missing field `type`"},
    {"{}", "missing field `type`"},
    {R"({"type":"basic","options":{}})", "unknown variant `basic`, expected one of `none`, `password`, `jwt`"},
    {R"({"options":{"token":1},"type":"basic"})", "unknown variant `basic`, expected one of `none`, `password`, `jwt`"},
    {R"({"type":"none","type":"none"})", "duplicate field `type`", std::nullopt, R"(ok {"type":"none"})"},
    {R"({"type":"jwt","options":{"token":"t"},"options":1})", "duplicate field `options`", std::nullopt,
     "invalid type: integer `1`, expected struct variant Auth::Jwt"},
    {R"(["jwt",{"token":"t"}])", R"(ok {"type":"jwt","options":{"token":"t"}})"},
    {R"(["none",null])", R"(ok {"type":"none"})"},
    {R"(["none"])", "invalid length 1, expected adjacently tagged enum Auth"},
    {"[]", "invalid length 0, expected adjacently tagged enum Auth"},
    {R"(["jwt",{"token":"t"},0])", "invalid length 3, expected fewer elements in array",
     "trailing characters at line 1 column 22", std::nullopt, "invalid length 3, expected 2 elements in sequence"},
    {R"([1,null])", "invalid type: integer `1`, expected variant identifier", std::nullopt, std::nullopt,
     "invalid type: null, expected struct variant Auth::Password"},
    {R"([7,null])", "invalid type: integer `7`, expected variant identifier", std::nullopt, std::nullopt,
     "invalid value: integer `7`, expected variant index 0 <= i < 3"},
    {R"({"type":5})", "invalid type: integer `5`, expected string or map", "expected value at line 1 column 9"},
    {"5", "invalid type: integer `5`, expected adjacently tagged enum Auth"},
};

// In the last column a number may stand for a variant by position, counted from 0 in the order
// none, password, jwt. So 1 picks password, which then refuses the null, and 7 is outside 0 to 2.
// The other columns refuse a number as a variant identifier.
TEST(TaggedEnum, BothFormsUnderEverySource) { EXPECT_JSON_CASES(sample::Auth, auth_cases); }

// Putting `options` before `type` forces the payload to be kept until the variant is known. As an
// object the payload may leave out `port`, which is written back as null, but as an array it must
// have exactly two elements.
const Case held_back_cases[] = {
    // A payload held back is read by the held-back rules whatever the outer
    // source: surplus elements and variant positions as in a held-back tree.
    {R"({"options":{"host":"h","port":1,"x":0},"type":"ssh"})", R"(ok {"type":"ssh","options":{"host":"h","port":1}})"},
    {R"({"options":["h",1,2],"type":"ssh"})", "invalid length 3, expected 2 elements in sequence"},
    {R"({"type":"ssh","options":["h",1,2]})", "invalid length 3, expected 2 elements in sequence",
     "trailing characters at line 1 column 32"},
    {R"({"options":["h"],"type":"ssh"})", "invalid length 1, expected struct Tunnel with 2 elements"},
    {R"({"options":{"host":"h","host":"i"},"type":"ssh"})", "duplicate field `host`", std::nullopt,
     R"(ok {"type":"ssh","options":{"host":"i","port":null}})"},
    {R"({"type":"ssh","options":null})", "invalid type: null, expected struct Tunnel"},
    {R"({"type":"tcp","options":{}})", "unknown variant `tcp`, expected `ssh`"},
};

// The array ["h",1,2] is too long in both orders. Only with the tag first does a row expect a text
// position for it, column 32, which is the surplus 2.
TEST(TaggedEnum, HeldBackPayloads) { EXPECT_JSON_CASES(sample::Proxy, held_back_cases); }

// `file` is a second name for libsql: it is accepted on input, listed among the known names and
// written back as libsql. The turso row has the same payload shape and must still come back as
// turso, so the tag and not the payload decides the variant.
const Case database_cases[] = {
    {R"({"type":"file","options":{"path":"a"}})", R"(ok {"type":"libsql","options":{"path":"a"}})"},
    {R"({"type":"turso","options":{"path":"a"}})", R"(ok {"type":"turso","options":{"path":"a"}})"},
    {R"({"type":"x","options":{}})", "unknown variant `x`, expected one of `file`, `libsql`, `turso`, `remote`"},
    {R"({"options":[1,{"path":"a"}],"type":"remote"})", "invalid type: sequence, expected struct variant Database::Remote"},
};

TEST(TaggedEnum, AliasesAndRepeatedPayloadTypes) { EXPECT_JSON_CASES(sample::Database, database_cases); }

// `Duck` is read as another name for DuckDB. The payload may be an object or an array holding
// path, readonly and initial in that order, and a fourth element is an error. In ["SQLite",{}, 0]
// the missing `path` is reported rather than the surplus 0, because the payload is read before the
// outer array's end is checked. Unlike a plain enum, a bare "SQLite" string is refused.
const Case connection_cases[] = {
    {R"({"options":{"path":"a","readonly":true},"type":"DuckDB"})",
     R"(ok {"type":"DuckDB","options":{"path":"a","readonly":true,"initial":null}})"},
    {R"(["Duck",["a",false,null]])", R"(ok {"type":"DuckDB","options":{"path":"a","readonly":false,"initial":null}})"},
    {R"({"type":"SQLite","options":["a",false,null,0]})", "invalid length 4, expected 3 elements in sequence",
     "trailing characters at line 1 column 44"},
    {R"(["SQLite",["a",false,null,0]])", "invalid length 4, expected fewer elements in array",
     "trailing characters at line 1 column 27", std::nullopt, "invalid length 4, expected 3 elements in sequence"},
    {R"(["SQLite",{}, 0])", "missing field `path`"},
    {R"(["Postgres",{}])", "unknown variant `Postgres`, expected one of `SQLite`, `Duck`, `DuckDB`, `Remote`"},
    {R"("SQLite")", R"(invalid type: string "SQLite", expected adjacently tagged enum Connection)"},
};

// An `initial` left out of the object form and a null given in the array form both come back as
// null.
TEST(TaggedEnum, WrappedVariantKeepsTheKind) { EXPECT_JSON_CASES(sample::Connection, connection_cases); }

// The tag sits among the payload's own fields, before or after them. The null variant ignores a
// `value` it does not use, while integer needs one and takes it as a string only, so the number 1
// fails.
const Case cell_cases[] = {
    {R"({"type":"integer","value":"1"})", R"(ok {"type":"integer","value":"1"})"},
    {R"({"value":"1","type":"integer"})", R"(ok {"type":"integer","value":"1"})"},
    {R"({"type":"null"})", R"(ok {"type":"null"})"},
    {R"({"type":"null","value":3})", R"(ok {"type":"null"})"},
    {R"({"value":"1"})", "missing field `type`"},
    {R"({"type":"integer"})", "missing field `value`"},
    {R"({"type":"integer","value":1})", "invalid type: integer `1`, expected a string"},
    {R"({"type":"text","value":"1"})", "unknown variant `text`, expected `integer` or `null`"},
    {R"(["integer","1"])", R"(ok {"type":"integer","value":"1"})"},
    {R"(["integer"])", "invalid length 0, expected struct variant Value::Integer with 1 element"},
    {R"(["integer","1","2"])", "invalid length 2, expected 1 element in sequence"},
    {"7", "invalid type: integer `7`, expected internally tagged enum Value"},
};

// In the array form the tag is the first element and is not counted in the length errors:
// ["integer"] has length 0 and ["integer","1","2"] has length 2.
TEST(InternalEnum, TagBesideTheFields) { EXPECT_JSON_CASES(sample::Cell, cell_cases); }

}  // namespace
