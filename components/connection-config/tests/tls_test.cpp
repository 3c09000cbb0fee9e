// The TLS records and their modes, read inside the options that carry them.
#include <gtest/gtest.h>

#include "support/fragments.hpp"
#include "support/roads.hpp"

using conncfg_test::OptionsCase;

// The argument is joined to its neighbours as adjacent string literals, so it must be a literal
// and not a variable. The other required keys are filled in, which leaves tls as the only place an
// error can come from. PG_WITH_TLS("{}") gives
// {"user":"u","password":"p","database":"d","tls":{}}.
#define PG_WITH_TLS(tls) R"({"user":"u","password":"p","database":"d","tls":)" tls "}"
// The text expected back for PG_WITH_TLS. Keys that the input leaves out are present here: host,
// port, initial and proxy as null and readonly as false. check_case compares whole strings, so key
// order and spacing matter as much as the values.
#define PG_WRITTEN_TLS(tls) \
  PG_W_HEAD R"("readonly":false,"initial":null,"tls":)" tls R"(,"proxy":null})"
// Only user is given besides tls, and the case with {"user":"u"} alone shows that even tls may be
// left out. Leaving it out is not the same as null: an absent tls takes the default, while a null
// one is refused as not being a struct MySqlTlsConfig.
#define MY_WITH_TLS(tls) R"({"user":"u","tls":)" tls "}"
// Here password and database are null because MY_WITH_TLS gives neither, unlike the PostgreSQL
// text, where both carry a value. tls is part of the output even when the input had none; that
// case passes MY_TLS_DEFAULT_W, the same text that an explicit Disabled mode with an empty config
// gives.
#define MY_WRITTEN_TLS(tls)                                                                   \
  R"({"host":null,"port":null,"user":"u","password":null,"database":null,"readonly":false,)" \
  R"("initial":null,"tls":)" tls R"(,"proxy":null})"
// The Redis cases below all end in an error, so there is no macro for a written form. With "{}"
// the message names enabled, and insecure is named once enabled is present, which pins the order
// in which missing keys are looked for.
#define REDIS_WITH_TLS(tls) R"({"readonly":false,"tls":)" tls "}"

namespace {

// A row without expect must succeed on each road that has no override. In "one-key mode with an
// empty object" the text and argument array roads report the error, while the empty held_back
// makes both held-back roads expect success. In "mode as a number" only the text road differs,
// with "expected value". "redis tls array of four" leaves expect empty, yet no road succeeds: text
// and argument_array each cover one road and held_back the other two. Initializers must keep the
// order of the OptionsCase members, so expect and written come before the overrides.
const OptionsCase tls_cases[] = {
    // PostgresTlsConfig.
    {.name = "config missing", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"Preferred"})"), .expect = "missing field `config`"},
    {.name = "mode looked for first", .kind = "PostgreSQL", .options = PG_WITH_TLS("{}"),
     .expect = "missing field `mode`"},
    {.name = "empty config is three nones", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"VerifyFull","config":{},"extra":[1]})"),
     .written = PG_WRITTEN_TLS(R"({"mode":"VerifyFull","config":)" NULL_MATERIAL "}")},
    {.name = "postgres mode in other case", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"verifyfull","config":{}})"),
     .expect = "unknown variant `verifyfull`, expected " POSTGRES_MODES},
    {.name = "postgres mode Prefer", .kind = "CockroachDB",
     .options = PG_WITH_TLS(R"({"mode":"Prefer","config":{}})"),
     .expect = "unknown variant `Prefer`, expected " POSTGRES_MODES},
    {.name = "mode as one-key object", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":{"VerifyCa":null},"config":{}})"),
     .written = PG_WRITTEN_TLS(R"({"mode":"VerifyCa","config":)" NULL_MATERIAL "}")},
    {.name = "one-key mode with a value", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":{"VerifyCa":1},"config":{}})"),
     .expect = "invalid type: integer `1`, expected unit"},
    {.name = "one-key mode with an empty object", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":{"VerifyCa":{}},"config":{}})"),
     .expect = "invalid type: map, expected unit",
     .held_back = ""},
    {.name = "mode object with two keys", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":{"Allow":null,"Required":null},"config":{}})"),
     .expect = "invalid value: map, expected map with a single key", .text = "expected value"},
    {.name = "mode as a number", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":5,"config":{}})"),
     .expect = "invalid type: integer `5`, expected string or map", .text = "expected value",
     .stored_held_back = "invalid type: integer `5`, expected string or map"},
    {.name = "tls array form", .kind = "PostgreSQL", .options = PG_WITH_TLS(R"(["Required",{}])"),
     .written = PG_WRITTEN_TLS(R"({"mode":"Required","config":)" NULL_MATERIAL "}")},
    {.name = "tls array too short", .kind = "PostgreSQL", .options = PG_WITH_TLS(R"(["Required"])"),
     .expect = "invalid length 1, expected struct PostgresTlsConfig with 2 elements"},
    {.name = "tls null", .kind = "PostgreSQL", .options = PG_WITH_TLS("null"),
     .expect = "invalid type: null, expected struct PostgresTlsConfig"},
    {.name = "config null", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"Allow","config":null})"),
     .expect = "invalid type: null, expected struct TlsConfig"},
    {.name = "config array of three nulls", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"Allow","config":[null,null,null]})"),
     .written = PG_WRITTEN_TLS(R"({"mode":"Allow","config":)" NULL_MATERIAL "}")},
    {.name = "config array of two", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"Allow","config":[null,null]})"),
     .expect = "invalid length 2, expected struct TlsConfig with 3 elements"},
    {.name = "cert not a string", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"Allow","config":{"cert":5}})"),
     .expect = "invalid type: integer `5`, expected a string"},
    {.name = "empty cert and PEM line breaks kept", .kind = "PostgreSQL",
     .options = PG_WITH_TLS(R"({"mode":"Allow","config":{"cert":"","ca":"-----BEGIN\nA\n-----END\n"}})"),
     .written = PG_WRITTEN_TLS(
         R"({"mode":"Allow","config":{"cert":"","key":null,"ca":"-----BEGIN\nA\n-----END\n"}})")},
    // MySqlTlsConfig.
    {.name = "mysql tls absent takes the default", .kind = "MySQL", .options = R"({"user":"u"})",
     .written = MY_WRITTEN_TLS(MY_TLS_DEFAULT_W)},
    {.name = "mysql tls null", .kind = "MariaDB", .options = MY_WITH_TLS("null"),
     .expect = "invalid type: null, expected struct MySqlTlsConfig"},
    {.name = "mysql mode as one-key object", .kind = "MySQL",
     .options = MY_WITH_TLS(R"({"mode":{"RequiredVerify":null},"config":{}})"),
     .written = MY_WRITTEN_TLS(R"({"mode":"RequiredVerify","config":)" NULL_MATERIAL "}")},
    {.name = "mysql mode Disabled", .kind = "MySQL",
     .options = MY_WITH_TLS(R"({"mode":"Disabled","config":{}})"),
     .written = MY_WRITTEN_TLS(MY_TLS_DEFAULT_W)},
    // An unknown mode name is refused rather than read as Disabled: a
    // misspelt mode must not turn an intended TLS connection into plain text.
    {.name = "mysql mode of the other family", .kind = "MariaDB",
     .options = MY_WITH_TLS(R"({"mode":"Preferred","config":{}})"),
     .expect = "unknown variant `Preferred`, expected " MYSQL_MODES},
    {.name = "mysql mode in other case", .kind = "MySQL",
     .options = MY_WITH_TLS(R"({"mode":"required","config":{}})"),
     .expect = "unknown variant `required`, expected " MYSQL_MODES},
    {.name = "mysql empty mode", .kind = "Manticore Search",
     .options = R"({"readonly":false,"tls":{"mode":"","config":{}}})",
     .expect = "unknown variant ``, expected " MYSQL_MODES},
    {.name = "mysql mode needs config", .kind = "MySQL", .options = MY_WITH_TLS(R"({"mode":"Required"})"),
     .expect = "missing field `config`"},
    // RedisTlsConfig.
    {.name = "redis tls needs insecure", .kind = "Redis",
     .options = REDIS_WITH_TLS(R"({"enabled":true,"config":{}})"), .expect = "missing field `insecure`"},
    {.name = "redis tls needs enabled first", .kind = "Redis", .options = REDIS_WITH_TLS("{}"),
     .expect = "missing field `enabled`"},
    {.name = "redis enabled as text", .kind = "Redis",
     .options = REDIS_WITH_TLS(R"({"enabled":"true","insecure":false,"config":{}})"),
     .expect = "invalid type: string \"true\", expected a boolean"},
    {.name = "redis tls array of two", .kind = "Redis", .options = REDIS_WITH_TLS("[true,false]"),
     .expect = "invalid length 2, expected struct RedisTlsConfig with 3 elements"},
    {.name = "redis tls array of four", .kind = "Redis", .options = REDIS_WITH_TLS("[true,false,{},1]"),
     .text = "trailing characters",
     .argument_array = "invalid length 4, expected fewer elements in array",
     .held_back = "invalid length 4, expected 3 elements in sequence"},
    {.name = "redis tls null", .kind = "Redis", .options = REDIS_WITH_TLS("null"),
     .expect = "invalid type: null, expected struct RedisTlsConfig"},
};

}  // namespace

// The loop goes on after a failure, so one run reports all the rows that are wrong. Each line
// starts with the row's name and then the road, as in "tls null: argument array: got ...", which
// makes the name the way to find a row; keep the names distinct.
TEST(TlsRecords, EveryRoad) { EXPECT_CASES(tls_cases); }
