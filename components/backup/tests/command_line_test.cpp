// The dump tools' command lines, the splitting of free-text arguments and the
// display form, as tables of the cases the backup page can produce.
#include <backup/command_line.hpp>

#include <gtest/gtest.h>

using namespace velmorine::backup;
using Args = std::vector<std::string>;

namespace {

PostgresBackupConfig pg() {
  PostgresBackupConfig c;
  c.host = "localhost";
  c.port = "5432";
  return c;
}

MySqlBackupConfig my() {
  MySqlBackupConfig c;
  c.host = "localhost";
  c.port = "3306";
  return c;
}

RedisBackupConfig redis() {
  RedisBackupConfig c;
  c.host = "localhost";
  c.port = "6379";
  return c;
}

// A refusal becomes a single word starting with "error: ", so one table can expect argument lists
// and failures alike.
Args args_of(const BackupConfig& c) {
  auto a = backup_args(c);
  return a ? *a : Args{"error: " + a.error()};
}

}  // namespace

// Only an empty path selects the default name: the last case sets a single blank, which is kept as
// the program instead of being trimmed away.
TEST(BackupCommandLine, ProgramsDefaultWhenThePathIsEmpty) {
  EXPECT_EQ(backup_program(SqliteBackupConfig{}), "sqlite3");
  EXPECT_EQ(backup_program(DuckDbBackupConfig{}), "duckdb");
  EXPECT_EQ(backup_program(pg()), "pg_dump");
  EXPECT_EQ(backup_program(my()), "mysqldump");
  EXPECT_EQ(backup_program(redis()), "redis-cli");
  auto c = pg();
  c.pg_dump_path = " ";
  EXPECT_EQ(backup_program(c), " ");
}

// Each case compares the whole list, so the order of options and any extra one count as much as
// the values.
TEST(BackupCommandLine, ArgumentLists) {
  struct Case {
    const char* name;
    BackupConfig config;
    Args expected;
  };
  auto full_pg = pg();
  full_pg.username = "app";
  full_pg.database = "shop";
  full_pg.format = PostgresBackupFormat::Custom;
  full_pg.statement = PostgresBackupStatement::ColumnInsert;
  full_pg.schemas = {"public"};
  full_pg.exclude_tables = {"audit"};
  full_pg.flags = {"--clean"};
  full_pg.custom = "--lock-wait-timeout=5s";
  auto lists_pg = pg();
  lists_pg.format = PostgresBackupFormat::Tar;
  lists_pg.statement = PostgresBackupStatement::Insert;
  lists_pg.schemas = {"s1", "s2"};
  lists_pg.exclude_schemas = {"x"};
  lists_pg.tables = {"t"};
  // The expected list has no trace of this value; pg_dump gets --no-password whether or not a
  // password is set.
  lists_pg.password = "secret";
  auto dbs = my();
  dbs.username = "root";
  dbs.databases = {"d1", "d2"};
  dbs.tables = {"t"};
  dbs.ignore_tables = {"shop.audit"};
  dbs.flags = {"--hex-blob"};
  // Surrounding and repeated blanks yield no empty words: the expected list has just "a" and "b",
  // placed ahead of the "--" that ends the options.
  dbs.custom = "  a   b  ";
  dbs.password = "secret";
  auto tables_only = my();
  tables_only.tables = {"t"};
  // mysqldump's names are plain words after "--", so a database called "--result-file=/tmp/x"
  // stays a name. Without that separator the tool would read it as an option and write its dump to
  // that file.
  auto hostile_my = my();
  hostile_my.databases = {"--result-file=/tmp/x"};
  hostile_my.tables = {"--plugin-dir=/tmp", "--default-auth=x"};
  // pg_dump expands a --dbname value that looks like a connection string, which could override the
  // host and port given before it. The name is therefore wrapped as dbname='...', where blanks
  // have no such effect. Names such as "-x" need no guard, since --schema and --table take the
  // next word as their value whatever it starts with.
  auto hostile_pg = pg();
  hostile_pg.database = "shop host=127.0.0.2 port=1";
  hostile_pg.schemas = {"-x"};
  hostile_pg.tables = {"--file=/tmp/x"};
  auto uri_pg = pg();
  // Inside the quoted value a quote and a backslash each gain a backslash: a'b\c turns into
  // a\'b\\c.
  uri_pg.database = R"(postgres://h/d?a'b\c)";
  auto user = redis();
  // An empty user name that is set still yields --user with an empty word, unlike an unset one,
  // which yields no option.
  user.username = "";
  user.password = "secret";
  // The two flags are independent: enabled false with insecure true gives --insecure without
  // --tls, and the reverse in tls gives --tls alone.
  user.tls = RedisBackupTlsConfig{false, true};
  auto tls = redis();
  tls.username = "u";
  tls.tls = RedisBackupTlsConfig{true, false};

  // For sqlite3 and duckdb the dump command and its table names form one word, so the names are
  // quoted within it. A line feed would end that command and let the rest run as another, hence
  // the refusal. Relative paths gain "./", which keeps "-init" from being read as an option and
  // "file:" from being read as a URI; "/data/shop.db" and the empty path stay as they are.
  const std::vector<Case> cases = {
      {"sqlite, whole database", SqliteBackupConfig{"", "/data/shop.db", {}}, {"-readonly", "-bail", "/data/shop.db", ".dump"}},
      {"sqlite, tables quoted", SqliteBackupConfig{"", "shop.db", {"users", "orders"}},
       {"-readonly", "-bail", "./shop.db", R"(.dump "users" "orders")"}},
      {"sqlite, a name with a blank", SqliteBackupConfig{"", "a.db", {"my table"}}, {"-readonly", "-bail", "./a.db", R"(.dump "my table")"}},
      {"sqlite, quotes and backslashes", SqliteBackupConfig{"", "a.db", {R"(a"b\c)", ""}},
       {"-readonly", "-bail", "./a.db", R"(.dump "a\"b\\c" "")"}},
      {"sqlite, empty path", SqliteBackupConfig{"", "", {}}, {"-readonly", "-bail", "", ".dump"}},
      {"sqlite, a path that looks like an option", SqliteBackupConfig{"", "-init", {}},
       {"-readonly", "-bail", "./-init", ".dump"}},
      {"sqlite, a path that looks like a URI", SqliteBackupConfig{"", "file:a.db?mode=rwc", {}},
       {"-readonly", "-bail", "./file:a.db?mode=rwc", ".dump"}},
      {"sqlite, line feed refused", SqliteBackupConfig{"", "a.db", {"a\n.shell id"}},
       {"error: " + std::string(invalid_table_name_text)}},
      {"sqlite, carriage return refused", SqliteBackupConfig{"", "a.db", {"a\rb"}},
       {"error: " + std::string(invalid_table_name_text)}},
      {"duckdb, NUL refused", DuckDbBackupConfig{"", "a.duckdb", {std::string("a\0b", 3)}},
       {"error: " + std::string(invalid_table_name_text)}},
      {"duckdb, tables", DuckDbBackupConfig{"", "a.duckdb", {"a", "b"}}, {"-readonly", "-bail", "./a.duckdb", R"(.dump "a" "b")"}},
      {"pg_dump, defaults", pg(), {"--host", "localhost", "--port", "5432", "--no-password", "--format", "plain"}},
      {"pg_dump, every field",
       full_pg,
       {"--host", "localhost", "--port", "5432", "--username", "app", "--no-password", "--dbname", "dbname=shop", "--format",
        "custom", "--column-inserts", "--schema", "public", "--exclude-table", "audit", "--clean",
        "--lock-wait-timeout=5s"}},
      {"pg_dump, lists repeat the option",
       lists_pg,
       {"--host", "localhost", "--port", "5432", "--no-password", "--format", "tar", "--inserts", "--schema", "s1",
        "--schema", "s2", "--exclude-schema", "x", "--table", "t"}},
      {"mysqldump, all databases", my(), {"--host", "localhost", "--port", "3306", "--all-databases"}},
      {"mysqldump, databases and tables",
       dbs,
       {"--host", "localhost", "--port", "3306", "--user", "root", "--databases", "--tables",
        "--ignore-table=shop.audit", "--hex-blob", "a", "b", "--", "d1", "d2", "t"}},
      {"mysqldump, tables without databases",
       tables_only,
       {"--host", "localhost", "--port", "3306", "--all-databases", "--tables", "--", "t"}},
      {"mysqldump, names that look like options stay names",
       hostile_my,
       {"--host", "localhost", "--port", "3306", "--databases", "--tables", "--", "--result-file=/tmp/x",
        "--plugin-dir=/tmp", "--default-auth=x"}},
      {"pg_dump, a database name that is a connection string",
       hostile_pg,
       {"--host", "localhost", "--port", "5432", "--no-password", "--dbname", R"(dbname='shop host=127.0.0.2 port=1')",
        "--format", "plain", "--schema", "-x", "--table", "--file=/tmp/x"}},
      {"pg_dump, a URI and quotes in the name", uri_pg,
       {"--host", "localhost", "--port", "5432", "--no-password", "--dbname", R"(dbname='postgres://h/d?a\'b\\c')",
        "--format", "plain"}},
      {"redis-cli, plain", redis(), {"-h", "localhost", "-p", "6379", "--rdb", "-"}},
      {"redis-cli, empty user, insecure alone",
       user,
       {"-h", "localhost", "-p", "6379", "--user", "", "--insecure", "--rdb", "-"}},
      {"redis-cli, tls", tls, {"-h", "localhost", "-p", "6379", "--user", "u", "--tls", "--rdb", "-"}},
  };
  for (const auto& c : cases) EXPECT_EQ(args_of(c.config), c.expected) << c.name;
}

// Command lines can show up in process listings, so the password must not be part of one. The
// search is for a substring, which also catches a form such as --password=hunter2.
TEST(BackupCommandLine, NoArgumentHoldsThePassword) {
  auto p = pg();
  p.password = "hunter2";
  auto m = my();
  m.password = "hunter2";
  auto r = redis();
  r.password = "hunter2";
  for (const BackupConfig& c : {BackupConfig(p), BackupConfig(m), BackupConfig(r)})
    for (const auto& a : args_of(c)) EXPECT_EQ(a.find("hunter2"), std::string::npos);
}

TEST(BackupCommandLine, CustomSplitting) {
  struct Case {
    std::string text;
    Args words;
  };
  // Blank, tab, line feed, carriage return and NUL separate words; form feed and vertical tab do
  // not. Double quotes group, a doubled quote inside them gives one literal quote, and an empty
  // pair alone makes no word. Backslashes are special only before a double quote, where each pair
  // gives one: three and a quote give \" as text, two and a quote give one backslash and open a
  // group. An unclosed group runs to the end.
  const std::vector<Case> cases = {
      {"", {}},
      {"   a   b  ", {"a", "b"}},
      {"a\tb\nc\rd", {"a", "b", "c", "d"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"a\fb\vc", {"a\fb\vc"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("a""b c")", {R"(a"b c)"}},
      {R"(a""b)", {"ab"}},
      {R"("")", {}},
      {R"(x "" y)", {"x", "y"}},
      {R"(\"a)", {R"("a)"}},
      {R"(\\"a b")", {R"(\a b)"}},
      {R"(\\\"a)", {R"(\"a)"}},
      {R"(a\b c\\)", {R"(a\b)", R"(c\\)"}},
      {R"("abc def)", {"abc def"}},
      {"'a b'", {"'a", "b'"}},
      {"--lock-wait-timeout=5s", {"--lock-wait-timeout=5s"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_custom_arguments(c.text), c.words) << c.text;
}

TEST(BackupCommandLine, QuotingForms) {
  struct Case {
    std::string text;
    std::string windows;
    std::string posix;
  };
  // In the Windows form backslashes are doubled only ahead of a quote, so a\"b carries three of
  // them (two for its own, one for the quote), and a trailing one is doubled to keep it from
  // escaping the closing quote. In the POSIX form a single quote is written by closing, adding \'
  // and reopening; "!" is treated the same way, which is why "it's!" ends in an empty pair.
  const std::vector<Case> cases = {
      {"pg_dump", "pg_dump", "pg_dump"},
      {"", R"("")", "''"},
      {".dump", ".dump", ".dump"},
      {".dump a b", R"(".dump a b")", "'.dump a b'"},
      {R"(C:\Program Files\PostgreSQL\17\bin\pg_dump.exe)", R"("C:\Program Files\PostgreSQL\17\bin\pg_dump.exe")",
       R"('C:\Program Files\PostgreSQL\17\bin\pg_dump.exe')"},
      {R"(C:\data\shop.db)", R"(C:\data\shop.db)", R"('C:\data\shop.db')"},
      {R"(a"b)", R"("a\"b")", R"('a"b')"},
      {R"(a\"b)", R"("a\\\"b")", R"('a\"b')"},
      {R"(a b\)", R"("a b\\")", R"('a b\')"},
      {"it's!", "it's!", R"('it'\''s'\!'')"},
      {"--ignore-table=shop.audit", "--ignore-table=shop.audit", "--ignore-table=shop.audit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_argument(c.text, QuoteForm::Windows), c.windows) << c.text;
    EXPECT_EQ(quote_argument(c.text, QuoteForm::Posix), c.posix) << c.text;
  }
}

TEST(BackupCommandLine, PreviewLines) {
  PostgresBackupConfig c = pg();
  c.username = "app";
  c.database = "shop";
  c.format = PostgresBackupFormat::Custom;
  c.statement = PostgresBackupStatement::ColumnInsert;
  c.schemas = {"public"};
  c.exclude_tables = {"audit"};
  c.flags = {"--clean"};
  c.custom = "--lock-wait-timeout=5s";
  EXPECT_EQ(command_line_text(backup_program(c), *backup_args(c), QuoteForm::Windows),
            "pg_dump --host localhost --port 5432 --username app --no-password --dbname dbname=shop --format custom "
            "--column-inserts --schema public --exclude-table audit --clean --lock-wait-timeout=5s");
  EXPECT_EQ(command_line_text(backup_program(c), *backup_args(c)),
            "pg_dump --host localhost --port 5432 --username app --no-password --dbname dbname=shop --format custom "
            "--column-inserts --schema public --exclude-table audit --clean --lock-wait-timeout=5s");
  SqliteBackupConfig s{"", "/data/my shop.db", {"users", "orders"}};
  EXPECT_EQ(command_line_text(backup_program(s), *backup_args(s), QuoteForm::Windows),
            R"(sqlite3 -readonly -bail "/data/my shop.db" ".dump \"users\" \"orders\"")");
  // With no form given the words come out in single quotes, the POSIX form, which leaves the inner
  // double quotes without backslashes.
  EXPECT_EQ(command_line_text(backup_program(s), *backup_args(s)),
            R"(sqlite3 -readonly -bail '/data/my shop.db' '.dump "users" "orders"')");
}
