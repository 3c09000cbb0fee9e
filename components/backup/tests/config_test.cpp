// Reading the backup configuration argument: accepted forms and the first
// failure's message, as the page would receive it inside the argument error.
#include <backup/config.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::backup;

namespace {

// Runs one input through the parser and the configuration reader and flattens the result to text:
// "ok" or the reader's message.
std::string read_message(const std::string& text) {
  auto value = json::parse(text);
  // The prefix marks text that is not JSON at all, so a typing slip in a table cannot pass for a
  // message of the reader.
  if (!value) return "bad test JSON: " + value.error().message();
  auto config = backup_config_argument_from_value(*value);
  return config ? "ok" : config.error().message();
}

// A valid record to start from, so a case can change one field and leave the rest acceptable.
const std::string pg_options =
    R"({"pg_dump_path":"","host":"localhost","port":"5432","username":"app","password":"pw","database":"shop",)"
    R"("format":"Plain","statement":"Copy","schemas":[],"exclude_schemas":[],"tables":[],"exclude_tables":[],)"
    R"("flags":[],"custom":"","proxy":null})";
const std::string sqlite_options = R"({"sqlite3_path":"","database_path":"a.db","tables":[]})";

// Rebuilds pg_options as text with one field changed. The value is raw JSON, so a string needs its
// own quotes: "5432" for port gives a number, while "\"Column Insert\"" for statement gives a
// string. An empty value drops the field, and a key pg_options lacks is appended.
std::string pg_with(const std::string& key, const std::string& value) {
  auto v = json::parse(pg_options).value();
  std::string out = "{";
  bool first = true, replaced = false;
  for (const auto& m : v.as_object()) {
    if (m.key == key) {
      replaced = true;
      if (value.empty()) continue;  // dropped
    }
    // Depends on what was written and not on the position, so dropping the first member leaves no
    // leading comma.
    if (!first) out += ",";
    first = false;
    out += "\"" + m.key + "\":" + (m.key == key ? value : json::to_compact(m.value));
  }
  if (!replaced && !value.empty()) out += (first ? "\"" : ",\"") + key + "\":" + value;
  return out + "}";
}

struct Case {
  std::string input;
  std::string expected;
};

}  // namespace

// Some fields may be absent and others may not: without proxy a PostgreSQL record reads "ok",
// without password or flags the message names the missing field. MySQL's password may be null.
TEST(BackupConfigRead, EnvelopeAndOptionsMessages) {
  // The envelope may be an object with type and options in either order, where an extra key is
  // ignored, or an array of exactly those two. The two routes word some failures differently: a
  // four-element SQLite record gives "expected 3 elements in sequence" in the object and "expected
  // fewer elements in array" in the array. A unit variant written as a map differs too: {"Tar":{}}
  // passes inside the object, while {"Plain":{}} fails inside the array. An unknown type is
  // reported ahead of a wrong options value.
  const std::vector<Case> cases = {
      {R"({"type":"PostgreSQL","options":)" + pg_options + "}", "ok"},
      {R"({"options":)" + pg_options + R"(,"type":"PostgreSQL","extra":[1]})", "ok"},
      {R"({"type":"postgresql","options":)" + pg_options + "}",
       "unknown variant `postgresql`, expected one of `SQLite`, `DuckDB`, `PostgreSQL`, `MySQL`, `Redis`"},
      {R"({"type":"nothing","options":5})",
       "unknown variant `nothing`, expected one of `SQLite`, `DuckDB`, `PostgreSQL`, `MySQL`, `Redis`"},
      {R"({"type":{"SQLite":null},"options":)" + sqlite_options + "}", "ok"},
      {R"({"type":{"Redis":{}},"options":{}})", "invalid type: map, expected unit"},
      {R"({"type":{},"options":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":4,"options":{}})", "invalid type: integer `4`, expected string or map"},
      {R"({"type":"SQLite"})", "missing field `options`"},
      {R"({"options":{}})", "missing field `type`"},
      {R"({})", "missing field `type`"},
      {R"({"type":"SQLite","options":5})", "invalid type: integer `5`, expected struct SqliteBackupConfig"},
      {R"({"type":"SQLite","options":null})", "invalid type: null, expected struct SqliteBackupConfig"},
      {R"("SQLite")", "invalid type: string \"SQLite\", expected adjacently tagged enum BackupConfig"},
      {R"(null)", "invalid type: null, expected adjacently tagged enum BackupConfig"},
      {R"([])", "invalid length 0, expected adjacently tagged enum BackupConfig"},
      {R"(["SQLite"])", "invalid length 1, expected adjacently tagged enum BackupConfig"},
      {R"([1,{}])", "invalid type: integer `1`, expected variant identifier"},
      {R"([{"SQLite":null},{}])", "invalid type: map, expected variant identifier"},
      {R"(["SQLite",)" + sqlite_options + "]", "ok"},
      {R"(["SQLite",)" + sqlite_options + ",1]", "invalid length 3, expected fewer elements in array"},
      {R"(["SQLite",["","a.db",[],1]])", "invalid length 4, expected fewer elements in array"},
      {R"({"type":"SQLite","options":["","a.db",[],1]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"type":"SQLite","options":["","a.db",[]]})", "ok"},
      {R"({"type":"SQLite","options":["","a.db"]})",
       "invalid length 2, expected struct SqliteBackupConfig with 3 elements"},
      {R"({"type":"PostgreSQL","options":"x"})", "invalid type: string \"x\", expected struct PostgresBackupConfig"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("port", "5432") + "}",
       "invalid type: integer `5432`, expected a string"},
      {R"(["PostgreSQL",)" + pg_with("port", "5432.0") + "]",
       "invalid type: floating point `5432.0`, expected a string"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("password", "") + "}", "missing field `password`"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("proxy", "") + "}", "ok"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("flags", "") + "}", "missing field `flags`"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("statement", "\"ColumnInsert\"") + "}",
       "unknown variant `ColumnInsert`, expected one of `Copy`, `Insert`, `Column Insert`"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("statement", "\"Column Insert\"") + "}", "ok"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("format", R"({"Tar":null})") + "}", "ok"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("format", R"({"Tar":{}})") + "}", "ok"},
      {R"(["PostgreSQL",)" + pg_with("format", R"({"Plain":{}})") + "]", "invalid type: map, expected unit"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("format", R"({"Tar":1})") + "}",
       "invalid type: integer `1`, expected unit"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("format", "{}") + "}",
       "invalid value: map, expected map with a single key"},
      {R"({"type":"PostgreSQL","options":)" + pg_with("proxy", "5") + "}",
       "invalid type: integer `5`, expected adjacently tagged enum ProxyConfig"},
      {R"({"type":"MySQL","options":{"mysqldump_path":"","host":"h","port":"3306","username":"u","password":null,)"
       R"("databases":[],"tables":[],"ignore_tables":[],"flags":[],"custom":""}})",
       "ok"},
      {R"({"type":"Redis","options":{"redis_cli_path":"","host":"h","port":"6379","tls":{"enabled":true}}})",
       "missing field `insecure`"},
      {R"({"type":"Redis","options":{"redis_cli_path":"","host":"h","port":"6379","tls":{"enabled":true,"insecure":"no"}}})",
       "invalid type: string \"no\", expected a boolean"},
      {R"({"type":"Redis","options":{"redis_cli_path":"","host":"h","port":"6379","tls":null}})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message(c.input), c.expected) << c.input;
}

// Missing fields are reported in the order of the record, but wrong types in the sorted order of
// the keys, so the two kinds of failure pick a different first one out of the same pair, host and
// custom.
TEST(BackupConfigRead, AbsentInFieldOrderWrongInKeyOrder) {
  std::string neither = pg_with("custom", "");
  // Cuts the 19 characters of the host member including its comma; with custom gone as well, host
  // is named because it precedes custom in the record.
  neither.replace(neither.find(R"("host":"localhost",)"), 19, "");
  EXPECT_EQ(read_message(R"({"type":"PostgreSQL","options":)" + neither + "}"), "missing field `host`");
  std::string both = pg_with("custom", "2");
  // Here 18 characters go, leaving the comma for the member that follows. Both values are now
  // numbers and custom is reported, since "custom" sorts before "host".
  both.replace(both.find(R"("host":"localhost")"), 18, R"("host":1)");
  EXPECT_EQ(read_message(R"({"type":"PostgreSQL","options":)" + both + "}"),
            "invalid type: integer `2`, expected a string");
}

TEST(BackupConfigRead, FieldsArriveInTheRecord) {
  // tls is given as an array, which fills enabled and then insecure by position.
  auto value = json::parse(R"({"type":"Redis","options":{"redis_cli_path":"rc","host":"h","port":"1","username":"",)"
                           R"("password":"env:X","tls":[false,true],"proxy":{"type":"ssh","options":{"host":"s",)"
                           R"("port":22,"user":"u","auth":{"type":"agent","options":{}}}}}})");
  ASSERT_TRUE(value);
  auto config = backup_config_argument_from_value(*value);
  ASSERT_TRUE(config) << config.error().message();
  const auto& r = std::get<RedisBackupConfig>(*config);
  EXPECT_EQ(r.redis_cli_path, "rc");
  // Set but empty must survive as such: backup_args turns it into --user with an empty word,
  // whereas an unset name adds no option.
  EXPECT_EQ(r.username, std::optional<std::string>(""));
  // A secret reference is kept as written; prepare_backup resolves it later.
  EXPECT_EQ(r.password, std::optional<std::string>("env:X"));
  ASSERT_TRUE(r.tls);
  EXPECT_FALSE(r.tls->enabled);
  EXPECT_TRUE(r.tls->insecure);
  ASSERT_TRUE(r.proxy);
  EXPECT_EQ(std::get<0>(*r.proxy).host, "s");
}
