// TursoConfig, TursoDatabaseConfig and TursoEncryptionConfig under every road.
#include <gtest/gtest.h>

#include "support/roads.hpp"

using conncfg_test::OptionsCase;

// Gives neither readonly nor initial, so a case built with it also shows that both may be left
// out. The argument must be a string literal, because it is joined to the raw strings around it:
// WITH_DB("null") gives {"database":null}.
#define WITH_DB(db) R"({"database":)" db "}"
// The text expected back for WITH_DB, with readonly false and initial null filled in. The argument
// has to follow the writer's key order and not the input's: an encryption given as key then cipher
// is expected as cipher then key, and a remote given as token then url as url then token. A row
// that sets readonly to true cannot use this macro and spells out its text.
#define DB_W(db) R"({"database":)" db R"(,"readonly":false,"initial":null})"
// Serves both as input and as expected output, so its key order and its lack of spaces must match
// what the writer produces. A database tagged file is expected to come back as this text too, and
// so is a libsql payload with extra url and encryption keys. Those extra keys are skipped without
// a type check, as the url there is the number 5.
#define LIBSQL R"({"type":"libsql","options":{"path":"p"}})"
// Four names for three variants, since file reads as libsql; the index message in the table
// likewise allows only 0 to 2. Tags are matched by exact case, so "Turso" is refused with this
// list although "turso" is in it.
#define TURSO_TAGS "one of `file`, `libsql`, `turso`, `remote`"

namespace {

// The roads differ mostly over arrays. A numeric tag is refused on the text and argument array
// roads, but the held-back roads take it as a variant index: 1 is accepted, while 3 falls outside
// 0 <= i < 3. With one element too many, as in ["libsql",{"path":"p"},0], the text road reports
// trailing characters, the argument array road "fewer elements in array" and the held-back roads
// the exact count, 2. Such rows leave expect empty because their overrides cover all four roads.
// For the whole record, arrays of one and of two elements are both expected to report length 2,
// and an empty one length 0.
const OptionsCase turso_cases[] = {
    {.name = "file reads as libsql", .kind = "Turso", .options = WITH_DB(R"({"type":"file","options":{"path":"p"}})"),
     .written = DB_W(LIBSQL)},
    {.name = "LibSQL kind name", .kind = "LibSQL", .options = WITH_DB(LIBSQL), .written = DB_W(LIBSQL)},
    {.name = "without database", .kind = "Turso", .options = R"({"readonly":true,"initial":null})",
     .expect = "missing field `database`"},
    {.name = "readonly null", .kind = "Turso", .options = R"({"database":)" LIBSQL R"(,"readonly":null})",
     .expect = "invalid type: null, expected a boolean"},
    {.name = "encryption null", .kind = "Turso",
     .options = WITH_DB(R"({"type":"turso","options":{"path":"p","encryption":null}})"),
     .written = DB_W(R"({"type":"turso","options":{"path":"p","encryption":null}})")},
    {.name = "encryption absent", .kind = "Turso", .options = WITH_DB(R"({"type":"turso","options":{"path":"p"}})"),
     .written = DB_W(R"({"type":"turso","options":{"path":"p","encryption":null}})")},
    {.name = "encryption kept unchecked", .kind = "Turso",
     .options = WITH_DB(R"({"type":"turso","options":{"encryption":{"key":"","cipher":"rot13"},"path":"p"}})"),
     .written = DB_W(R"({"type":"turso","options":{"path":"p","encryption":{"cipher":"rot13","key":""}}})")},
    {.name = "encryption without key", .kind = "Turso",
     .options = WITH_DB(R"({"type":"turso","options":{"path":"p","encryption":{"cipher":"aegis-256"}}})"),
     .expect = "missing field `key`"},
    {.name = "encryption without cipher", .kind = "Turso",
     .options = WITH_DB(R"({"type":"turso","options":{"path":"p","encryption":{"key":"k"}}})"),
     .expect = "missing field `cipher`"},
    {.name = "encryption array of one", .kind = "Turso",
     .options = WITH_DB(R"({"type":"turso","options":{"path":"p","encryption":["c"]}})"),
     .expect = "invalid length 1, expected struct TursoEncryptionConfig with 2 elements"},
    {.name = "encryption as text", .kind = "Turso",
     .options = WITH_DB(R"({"type":"turso","options":{"path":"p","encryption":"c"}})"),
     .expect = "invalid type: string \"c\", expected struct TursoEncryptionConfig"},
    {.name = "remote without token", .kind = "Turso", .options = WITH_DB(R"({"type":"remote","options":{"url":"u"}})"),
     .expect = "missing field `token`"},
    {.name = "remote without options", .kind = "Turso", .options = WITH_DB(R"({"type":"remote"})"),
     .expect = "missing field `options`"},
    {.name = "options without type", .kind = "Turso", .options = WITH_DB(R"({"options":{"path":"p"}})"),
     .expect = "missing field `type`"},
    {.name = "remote written", .kind = "Turso",
     .options = WITH_DB(R"({"options":{"token":"t","url":"https://x"},"type":"remote"})"),
     .written = DB_W(R"({"type":"remote","options":{"url":"https://x","token":"t"}})")},
    {.name = "payload as array", .kind = "Turso", .options = WITH_DB(R"({"type":"libsql","options":["p"]})"),
     .expect = "invalid type: sequence, expected struct variant TursoDatabaseConfig::LibSQL"},
    {.name = "remote payload null", .kind = "Turso", .options = WITH_DB(R"({"type":"remote","options":null})"),
     .expect = "invalid type: null, expected struct variant TursoDatabaseConfig::Remote"},
    {.name = "tag Turso", .kind = "Turso", .options = WITH_DB(R"({"type":"Turso","options":{}})"),
     .expect = "unknown variant `Turso`, expected " TURSO_TAGS},
    {.name = "tag as one-key object", .kind = "Turso",
     .options = WITH_DB(R"({"type":{"turso":null},"options":{"path":"p"}})"),
     .written = DB_W(R"({"type":"turso","options":{"path":"p","encryption":null}})")},
    {.name = "array form", .kind = "Turso", .options = WITH_DB(R"(["turso",{"path":"p"}])"),
     .written = DB_W(R"({"type":"turso","options":{"path":"p","encryption":null}})")},
    {.name = "array tag index", .kind = "Turso", .options = WITH_DB(R"([1,{"path":"p"}])"),
     .expect = "invalid type: integer `1`, expected variant identifier", .held_back = ""},
    {.name = "array tag index out of range", .kind = "Turso", .options = WITH_DB(R"([3,{"path":"p"}])"),
     .expect = "invalid type: integer `3`, expected variant identifier",
     .held_back = "invalid value: integer `3`, expected variant index 0 <= i < 3"},
    {.name = "database array of one", .kind = "Turso", .options = WITH_DB(R"(["libsql"])"),
     .expect = "invalid length 1, expected adjacently tagged enum TursoDatabaseConfig"},
    {.name = "database array of three", .kind = "Turso", .options = WITH_DB(R"(["libsql",{"path":"p"},0])"),
     .text = "trailing characters",
     .argument_array = "invalid length 3, expected fewer elements in array",
     .held_back = "invalid length 3, expected 2 elements in sequence"},
    {.name = "database null", .kind = "Turso", .options = WITH_DB("null"),
     .expect = "invalid type: null, expected adjacently tagged enum TursoDatabaseConfig"},
    {.name = "database number", .kind = "Turso", .options = WITH_DB("5"),
     .expect = "invalid type: integer `5`, expected adjacently tagged enum TursoDatabaseConfig"},
    {.name = "path twice", .kind = "Turso",
     .options = WITH_DB(R"({"type":"libsql","options":{"path":"a","path":"p"}})"),
     .expect = "duplicate field `path`",
     .stored_held_back = "duplicate field `path`"},
    {.name = "url in a libsql payload is skipped", .kind = "Turso",
     .options = WITH_DB(R"({"type":"libsql","options":{"path":"p","url":5,"encryption":{}}})"),
     .written = DB_W(LIBSQL)},
    {.name = "record array of one", .kind = "Turso", .options = "[" LIBSQL "]",
     .expect = "invalid length 2, expected struct TursoConfig with 3 elements"},
    {.name = "record array of two", .kind = "Turso", .options = "[" LIBSQL ",true]",
     .expect = "invalid length 2, expected struct TursoConfig with 3 elements"},
    {.name = "record empty array", .kind = "Turso", .options = "[]",
     .expect = "invalid length 0, expected struct TursoConfig with 3 elements"},
    {.name = "record array of three", .kind = "Turso", .options = "[" LIBSQL ",true,null]",
     .written = R"({"database":)" LIBSQL R"(,"readonly":true,"initial":null})"},
    {.name = "record array of four", .kind = "Turso", .options = "[" LIBSQL ",true,null,0]",
     .text = "trailing characters",
     .argument_array = "invalid length 4, expected fewer elements in array",
     .held_back = "invalid length 4, expected 3 elements in sequence"},
    {.name = "record as text", .kind = "Turso", .options = R"("x")",
     .expect = "invalid type: string \"x\", expected struct TursoConfig"},
};

}  // namespace

// If the writer's output changes, the roads still agree with each other, so a row with written
// reports four lines with the same text, one for each road. If a single road goes wrong, it can
// report two lines: one for differing from the first road that succeeded and one for differing
// from written.
TEST(TursoOptions, EveryRoad) { EXPECT_CASES(turso_cases); }
