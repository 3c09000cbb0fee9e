// The backup configuration built from a connection's record and the tool
// options of the page: what each tool receives from the connection, the
// defaults of host and port, and the messages for options that do not read.
#include <backup/command_line.hpp>
#include <backup/config.hpp>

#include <json/text_reader.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::backup;

namespace {

namespace cc = connection_config;
using K = cc::ConnectionKind;
using cc::ConnectionConfig;

ConnectionConfig sqlite(std::string path) { return ConnectionConfig::of<K::SQLite>({.path = std::move(path)}); }
ConnectionConfig duckdb(std::string path) { return ConnectionConfig::of<K::DuckDB>({.path = std::move(path)}); }
ConnectionConfig postgres(cc::PostgresConfig c) { return ConnectionConfig::of<K::PostgreSQL>(std::move(c)); }
ConnectionConfig mysql(cc::MySqlConfig c) { return ConnectionConfig::of<K::MySQL>(std::move(c)); }
ConnectionConfig redis(cc::RedisConfig c) { return ConnectionConfig::of<K::Redis>(std::move(c)); }

// The preview line of the connection with these options, or the error text.
std::string line(const ConnectionConfig& connection, const std::string& options_text) {
  auto options = json::parse(options_text);
  if (!options) return "bad test JSON";
  auto config = backup_config_for(connection, *options);
  if (!config) return config.error().text;
  return command_line_text(backup_program(*config), backup_args(*config).value());
}

const std::string pg_options =
    R"({"pg_dump_path":"","database":"shop","format":"Custom","statement":"Column Insert","schemas":["public"],)"
    R"("exclude_schemas":[],"tables":[],"exclude_tables":["audit"],"flags":["--clean"],"custom":"--lock-wait-timeout=5s"})";
const std::string my_options =
    R"({"mysqldump_path":"","databases":["d1"],"tables":["t"],"ignore_tables":[],"flags":[],"custom":""})";

}  // namespace

TEST(BackupConfigFor, EachToolTakesTheConnectionsFields) {
  struct Case {
    ConnectionConfig connection;
    std::string options, expected;
  };
  cc::RedisConfig tls_redis{.host = "cache", .port = 7000, .username = "u"};
  tls_redis.tls.enabled = true;
  tls_redis.tls.insecure = true;
  const Case cases[] = {
      {sqlite("/data/shop.db"), R"({"sqlite3_path":"","tables":["users","orders"]})",
       "sqlite3 -readonly -bail /data/shop.db '.dump \"users\" \"orders\"'"},
      {duckdb("/data/a.duckdb"), R"({"duckdb_path":"/opt/duckdb","tables":[]})", "/opt/duckdb -readonly -bail /data/a.duckdb .dump"},
      {postgres({.host = "db.example", .port = 6543, .user = "app", .password = "pw", .database = "other"}), pg_options,
       "pg_dump --host db.example --port 6543 --username app --no-password --dbname dbname=shop --format custom "
       "--column-inserts --schema public --exclude-table audit --clean --lock-wait-timeout=5s"},
      // No host, no port: "localhost" and the kind's default port.
      {postgres({.host = "", .user = ""}), pg_options,
       "pg_dump --host localhost --port 5432 --no-password --dbname dbname=shop --format custom --column-inserts "
       "--schema public --exclude-table audit --clean --lock-wait-timeout=5s"},
      {mysql({.user = "root"}), my_options, "mysqldump --host localhost --port 3306 --user root --databases --tables -- d1 t"},
      {redis(tls_redis), R"({"redis_cli_path":""})", "redis-cli -h cache -p 7000 --user u --tls --insecure --rdb -"},
      {redis({}), R"({"redis_cli_path":"rc"})", "rc -h localhost -p 6379 --rdb -"},
  };
  for (const auto& c : cases) EXPECT_EQ(line(c.connection, c.options), c.expected) << c.options;
}

TEST(BackupConfigFor, SecretsAndProxyStayInTheConfigurationNeverInTheLine) {
  cc::SshProxyConfig ssh;
  ssh.host = "s";
  auto config = backup_config_for(
      postgres({.host = "h", .user = "u", .password = "env:PGPW", .database = "d", .proxy = cc::ProxyConfig{ssh}}),
      json::parse(pg_options).value());
  ASSERT_TRUE(config);
  const auto& pg = std::get<PostgresBackupConfig>(*config);
  EXPECT_EQ(pg.password, "env:PGPW");  // resolved when the run starts
  ASSERT_TRUE(pg.proxy);
  EXPECT_EQ(std::get<0>(*pg.proxy).host, "s");
  EXPECT_EQ(command_line_text(backup_program(*config), backup_args(*config).value()).find("PGPW"), std::string::npos);

  auto my = backup_config_for(mysql({.user = "u"}), json::parse(my_options).value());
  ASSERT_TRUE(my);
  EXPECT_FALSE(std::get<MySqlBackupConfig>(*my).password);  // none: MYSQL_PWD is not added
}

TEST(BackupConfigFor, KindsWithoutAToolAndOptionsThatDoNotRead) {
  struct Case {
    ConnectionConfig connection;
    std::string options, expected;
  };
  const ConnectionConfig pg = postgres({.user = "u"});
  const Case cases[] = {
      {ConnectionConfig::of<K::MariaDB>({.user = "u"}), my_options,
       "The 'MariaDB' database is not currently supported for backup."},
      {pg, "5", "invalid type: integer `5`, expected struct PostgresToolOptions"},
      {pg, R"({"pg_dump_path":""})", "missing field `database`"},
      {sqlite("a.db"), R"({"sqlite3_path":"","tables":"users"})", "invalid type: string \"users\", expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(line(c.connection, c.options), c.expected) << c.options;
  std::string text = pg_options;
  text.replace(text.find("Column Insert"), 13, "ColumnInsert");
  EXPECT_EQ(line(pg, text), "unknown variant `ColumnInsert`, expected one of `Copy`, `Insert`, `Column Insert`");
  EXPECT_EQ(backup_config_for(pg, json::parse("5").value()).error().kind, BackupConfigError::Kind::Options);
  EXPECT_EQ(backup_config_for(redis({}), json::parse(my_options).value()).error().text,
            "missing field `redis_cli_path`");
}
