// Each dump tool against its real peer through start_backup: the dump is
// restored with the tool's own restore path and the data compared; once
// through the SSH tunnel; a cancelled pg_dump leaves the previous backup.
#include "support/backup_harness.hpp"

#include <proxy/host_keys.hpp>

#include <cstdlib>
#include <functional>

using namespace velmorine;
using namespace velmorine::app_backup_test;

namespace {

// An unset variable reads as empty text, so each test names the peer variables it depends on
// before using them.
std::string env(const char* name) { return test_support::env(name).value_or(""); }

// The statement stands inside double quotes for the shell, which still handles backslashes, dollar
// signs and double quotes; callers must escape for that. Errors are merged into the result, so an
// empty string means that the statement succeeded and printed nothing.
std::string psql(const std::string& database, const std::string& sql) {
  return sh("psql -X -q -At -v ON_ERROR_STOP=1 -h " + env("VELMORINE_PG_HOST") + " -p " + env("VELMORINE_PG_PORT") +
            " -U velmorine -d " + database + " -c " + "\"" + sql + "\" 2>&1");
}

// SQL given on standard input, so that no shell quoting stands between.
std::string psql_script(const std::string& database, const std::string& sql) {
  // The quoted here-document marker keeps the shell from expanding anything in the script. Raising
  // the message level hides notices such as the one DROP ... IF EXISTS gives for an absent
  // database, which would otherwise spoil the comparison with an empty result.
  return sh("psql -X -q -At -v ON_ERROR_STOP=1 -h " + env("VELMORINE_PG_HOST") + " -p " + env("VELMORINE_PG_PORT") +
            " -U velmorine -d " + database + " -f - 2>&1 <<'VELMORINE_SQL'\nSET client_min_messages TO warning;\n" + sql +
            "\nVELMORINE_SQL\n");
}

// Follows the same convention as psql: no column headings, one line per row, and error text in the
// result, so an empty answer means success.
std::string mysql(const std::string& sql) {
  return sh("MYSQL_PWD=" + env("VELMORINE_MARIADB_PASSWORD") + " mysql -N -B -h 127.0.0.1 -P " +
            env("VELMORINE_MARIADB_PORT") + " -u " + env("VELMORINE_MARIADB_USER") + " -e \"" + sql + "\" 2>&1");
}

// Key login: the peer's account password is shared by every peer set that
// runs on this machine, its authorized keys are not.
std::string ssh_proxy() {
  // The key's text itself goes into the configuration, not the path of its file. The SSH port is
  // inserted as a bare JSON number, unlike the database port, which is text.
  std::string auth =
      R"({"type":"key","options":{"key":)" + json_text(file_text(env("VELMORINE_SSH_KEYS") + "/ed25519")) + "}}";
  return R"({"type":"ssh","options":{"host":"127.0.0.1","port":)" + env("VELMORINE_SSH_PORT") + R"(,"user":)" +
         json_text(env("VELMORINE_SSH_USER")) + R"(,"auth":)" + auth + "}}";
}

// The password is a reference to an environment variable that is resolved when a backup starts, so
// a test can change the login through setenv without touching the configuration. `proxy` is raw
// JSON, either null or an object.
std::string pg_config(const std::string& format, const std::string& proxy = "null",
                      const std::string& database = "bk_src") {
  return R"({"type":"PostgreSQL","options":{"pg_dump_path":"","host":)" + json_text(env("VELMORINE_PG_HOST")) +
         R"(,"port":)" + json_text(env("VELMORINE_PG_PORT")) +
         R"(,"username":"scram_user","password":"env:VELMORINE_BACKUP_PG_PASSWORD","database":)" + json_text(database) +
         R"(,"format":)" +
         json_text(format) + R"(,"statement":"Copy","schemas":[],"exclude_schemas":[],"tables":[],"exclude_tables":[],)"
         R"("flags":["--no-owner"],"custom":"","proxy":)" + proxy + "}}";
}

// The bytes are shown as hex so that they compare as plain text, and the order is fixed so that
// two databases can be compared as strings.
const char* items_query = "SELECT id, name, encode(data, 'hex') FROM items ORDER BY id";

// SetUp runs before each test, which puts the right password back after a test that has set a
// wrong one.
struct DumpPeer : BackupHarness {
  void SetUp() override {
    proxy::set_host_key_file({});
    ::setenv("VELMORINE_BACKUP_PG_PASSWORD", "velmorine-test", 1);
  }

  // bk_src, owned by scram_user, with rows that need quoting and bytes.
  void make_pg_source() {
    // Databases outlive the test process, so leftovers of an earlier run go first; the result is
    // ignored because they may not exist. Each statement has its own call, as PostgreSQL does not
    // allow CREATE or DROP DATABASE inside the single transaction that a multi-statement -c forms.
    psql("velmorine", "DROP DATABASE IF EXISTS bk_src");
    psql("velmorine", "DROP DATABASE IF EXISTS bk_dst");
    ASSERT_EQ(psql("velmorine", "CREATE DATABASE bk_src OWNER scram_user"), "");
    ASSERT_EQ(psql("velmorine", "CREATE DATABASE bk_dst"), "");
    ASSERT_EQ(psql("bk_src", "SET ROLE scram_user; CREATE TABLE items(id int PRIMARY KEY, name text, data bytea); "
                             "INSERT INTO items SELECT i, 'it''s \\\\ row ' || i || E'\\\\n', "
                             "decode(md5(i::text), 'hex') FROM generate_series(1, 5000) i"),
              "");
  }
};

}  // namespace

TEST_F(DumpPeer, PgDumpPlainRestoredWithPsql) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  make_pg_source();
  fs::path out = dir.path() / "pg.sql";
  auto id = backup(pg_config("Plain"), out);
  ASSERT_EQ(id, "0") << id;
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"})) << stderr_text(id);
  // The login password must not leak into the dump.
  EXPECT_EQ(file_text(out).find("velmorine-test"), std::string::npos);
  // Query results go to /dev/null because a plain dump contains SELECT statements that print rows;
  // what remains in the answer is errors, so it must be empty.
  EXPECT_EQ(sh("psql -X -q -v ON_ERROR_STOP=1 -h " + env("VELMORINE_PG_HOST") + " -p " + env("VELMORINE_PG_PORT") +
               " -U velmorine -d bk_dst -o /dev/null -f '" + out.string() + "' 2>&1"),
            "");
  auto source = psql("bk_src", items_query);
  // Every row gives two line feeds, one inside the name and one that ends the row, so 5000 rows
  // give 10000. The count also keeps two equal error texts from passing as equal data in the next
  // check.
  EXPECT_EQ(std::count(source.begin(), source.end(), '\n'), 5000 * 2);  // each name ends in a line feed
  EXPECT_EQ(psql("bk_dst", items_query), source);
}

TEST_F(DumpPeer, PgDumpThroughTheSshTunnelRestoredWithPgRestore) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  make_pg_source();
  auto config = pg_config("Custom", ssh_proxy());
  // The preview shows the configured server, not the forward.
  EXPECT_NE(preview(config)
                .find("--port " + env("VELMORINE_PG_PORT") + " --username scram_user"),
            std::string::npos);
  fs::path out = dir.path() / "pg.dump";
  auto id = backup(config, out);
  ASSERT_EQ(id, "0") << id;
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"})) << stderr_text(id);
  // PGDMP is the marker that starts a custom-format archive, so the binary output came through the
  // event path uncut at its beginning.
  EXPECT_EQ(file_text(out).substr(0, 5), "PGDMP");
  // The restore goes straight to the server without the tunnel, so a fault here points at the
  // archive and not at the forward. --no-owner leaves the restored objects to the account that
  // runs pg_restore.
  EXPECT_EQ(sh("pg_restore --no-owner -h " + env("VELMORINE_PG_HOST") + " -p " + env("VELMORINE_PG_PORT") +
               " -U velmorine -d bk_dst '" + out.string() + "' 2>&1"),
            "");
  EXPECT_EQ(psql("bk_dst", items_query), psql("bk_src", items_query));
}

TEST_F(DumpPeer, PgDumpWithAWrongPasswordReportsTheToolsError) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  make_pg_source();
  ::setenv("VELMORINE_BACKUP_PG_PASSWORD", "wrong", 1);
  fs::path out = dir.path() / "pg.sql";
  std::ofstream(out) << "previous backup";
  auto id = backup(pg_config("Plain"), out);
  // No stdoutcompleted follows a non-zero exit, and the previous file below stays untouched.
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 1"}));
  EXPECT_NE(stderr_text(id).find("password authentication failed"), std::string::npos) << stderr_text(id);
  EXPECT_EQ(file_text(out), "previous backup");
}

// A database name is only ever a name: one that reads like a connection
// string pointing elsewhere reaches the configured server (which knows no
// such database), and a real database whose name has "=", blanks and quotes
// is dumped. A failed dump leaves the previous backup as it was.
TEST_F(DumpPeer, PgDumpDatabaseNamesAreNeverConnectionStrings) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  make_pg_source();
  fs::path out = dir.path() / "pg.sql";
  std::ofstream(out) << "previous backup";
  // Read as a connection string this would lead to port 1 on another address and fail with a
  // connection error. Taken as a name, it reaches the configured server.
  const std::string elsewhere = "bk_src host=127.0.0.2 port=1";
  auto id = backup(pg_config("Plain", "null", elsewhere), out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 1"}));
  // The server quotes the whole text back as an unknown database, which proves that it arrived as
  // one name.
  EXPECT_NE(stderr_text(id).find("database \"" + elsewhere + "\" does not exist"), std::string::npos)
      << stderr_text(id);
  // The same question for the URI form, which PostgreSQL clients also accept where a database name
  // is expected.
  const std::string uri = "postgresql://127.0.0.2:1/bk_src";
  id = backup(pg_config("Plain", "null", uri), out);
  EXPECT_NE(stderr_text(id).find("database \"" + uri + "\" does not exist"), std::string::npos) << stderr_text(id);
  // Checked once for both failed dumps, before the good dump below replaces the file.
  EXPECT_EQ(file_text(out), "previous backup");

  // The odd database is a copy of a template that has a table in it.
  const std::string odd = R"(bk x=1 'q' \)";
  // Sent through psql_script because the name holds double quotes' worst company, a single quote
  // and a backslash, which the shell quoting of psql() would alter.
  ASSERT_EQ(psql_script("velmorine", R"(DROP DATABASE IF EXISTS "bk x=1 'q' \";
DROP DATABASE IF EXISTS bk_odd_template;
CREATE DATABASE bk_odd_template OWNER scram_user;)"),
            "");
  // The marker table is put into the template, whose name is plain, so the test itself never has
  // to connect to the oddly named database.
  ASSERT_EQ(psql_script("bk_odd_template", "SET ROLE scram_user; CREATE TABLE odd_marker(x int);"), "");
  // CREATE DATABASE copies the template with its table. It needs the template to have no open
  // sessions, which holds because the psql call before it has ended.
  ASSERT_EQ(psql_script("velmorine", R"(CREATE DATABASE "bk x=1 'q' \" TEMPLATE bk_odd_template OWNER scram_user;)"), "");
  id = backup(pg_config("Plain", "null", odd), out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"})) << stderr_text(id);
  // Finding the marker shows that the odd database was really the one dumped, not merely that the
  // tool exited with 0.
  EXPECT_NE(file_text(out).find("CREATE TABLE public.odd_marker"), std::string::npos);
  psql_script("velmorine", R"(DROP DATABASE IF EXISTS "bk x=1 'q' \"; DROP DATABASE bk_odd_template;)");
}

TEST_F(DumpPeer, MysqldumpNamesAreNeverOptions) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  mysql("DROP DATABASE IF EXISTS bk_names");
  ASSERT_EQ(mysql("CREATE DATABASE bk_names; CREATE TABLE bk_names.items(id INT PRIMARY KEY)"), "");
  ::setenv("VELMORINE_BACKUP_MY_PASSWORD", env("VELMORINE_MARIADB_PASSWORD").c_str(), 1);
  // Both parameters are raw JSON arrays, so each call can put a hostile or a real name in either
  // place while the rest of the command stays the same.
  auto config = [](const std::string& databases, const std::string& tables) {
    return R"({"type":"MySQL","options":{"mysqldump_path":"","host":"127.0.0.1","port":)" +
           json_text(env("VELMORINE_MARIADB_PORT")) + R"(,"username":)" + json_text(env("VELMORINE_MARIADB_USER")) +
           R"(,"password":"env:VELMORINE_BACKUP_MY_PASSWORD","databases":)" + databases + R"(,"tables":)" + tables +
           R"(,"ignore_tables":[],"flags":[],"custom":"","proxy":null}})";
  };
  fs::path out = dir.path() / "my.sql";
  std::ofstream(out) << "previous backup";
  fs::path hijacked = dir.path() / "hijacked.sql";
  // Taken as an option, this would make mysqldump write its dump to hijacked.sql; taken as a name,
  // it is a database the server does not know.
  const std::string result_file = "--result-file=" + hijacked.string();
  // mysqldump's own exit codes: 2 for a database it cannot use, 6 for a table.
  auto id = backup(config("[" + json_text(result_file) + "]", "[]"), out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 2"}));
  EXPECT_NE(stderr_text(id).find("Unknown database '" + result_file + "'"), std::string::npos) << stderr_text(id);
  // Together with the error text above, this shows that the name was not acted on as an option.
  EXPECT_FALSE(fs::exists(hijacked));
  // Now the database is real and the table name reads like an option; the tool has to look for a
  // table of that name and fail.
  id = backup(config(R"(["bk_names"])", "[" + json_text("--plugin-dir=" + dir.path().string()) + "]"), out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 6"}));
  EXPECT_NE(stderr_text(id).find("--plugin-dir="), std::string::npos) << stderr_text(id);
  // Covers both failed runs, since the next backup overwrites the file.
  EXPECT_EQ(file_text(out), "previous backup");
  // The same command line with a real table dumps it.
  id = backup(config(R"(["bk_names"])", R"(["items"])"), out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"})) << stderr_text(id);
  EXPECT_NE(file_text(out).find("CREATE TABLE `items`"), std::string::npos);
  mysql("DROP DATABASE bk_names");
}

TEST_F(DumpPeer, MysqldumpRestoredWithTheMysqlClient) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  mysql("DROP DATABASE IF EXISTS bk_src");
  ASSERT_EQ(mysql("CREATE DATABASE bk_src; USE bk_src; CREATE TABLE bk_src.items(id INT PRIMARY KEY, name TEXT, data BLOB); "
                  "INSERT INTO bk_src.items SELECT seq, CONCAT('it''s \\\\\\\\ row ', seq), UNHEX(MD5(seq)) "
                  "FROM seq_1_to_3000"),
            "");
  const std::string query = "SELECT id, name, HEX(data) FROM bk_src.items ORDER BY id";
  // Read before the backup, because the source database is dropped before the restore and cannot
  // be asked again.
  auto before = mysql(query);
  // One line per row; it also catches an error text in place of the data, which would make the
  // final comparison meaningless.
  ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 3000);
  ::setenv("VELMORINE_BACKUP_MY_PASSWORD", env("VELMORINE_MARIADB_PASSWORD").c_str(), 1);
  fs::path out = dir.path() / "my.sql";
  auto id = backup(R"({"type":"MySQL","options":{"mysqldump_path":"","host":"127.0.0.1","port":)" +
                       json_text(env("VELMORINE_MARIADB_PORT")) + R"(,"username":)" + json_text(env("VELMORINE_MARIADB_USER")) +
                       R"(,"password":"env:VELMORINE_BACKUP_MY_PASSWORD","databases":["bk_src"],"tables":[],)"
                       R"("ignore_tables":[],"flags":["--hex-blob","--single-transaction"],"custom":"","proxy":null}})",
                   out);
  ASSERT_EQ(id, "0") << id;
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"})) << stderr_text(id);
  // Dropping the source means that the rows found afterwards can only come from the dump.
  mysql("DROP DATABASE bk_src");
  // No database is named for the client, so the dump has to create and select bk_src by itself.
  EXPECT_EQ(sh("MYSQL_PWD=" + env("VELMORINE_MARIADB_PASSWORD") + " mysql -h 127.0.0.1 -P " +
               env("VELMORINE_MARIADB_PORT") + " -u " + env("VELMORINE_MARIADB_USER") + " < '" + out.string() + "' 2>&1"),
            "");
  EXPECT_EQ(mysql(query), before);
}

TEST_F(DumpPeer, RedisCliRdbLoadedByARedisServer) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  // The prefix ends in a blank and carries the login, so a command can be appended directly and
  // several can be joined with &&.
  std::string cli = "REDISCLI_AUTH=" + env("VELMORINE_REDIS_PASSWORD") + " redis-cli --no-auth-warning -h 127.0.0.1 -p " +
                    env("VELMORINE_REDIS_PORT") + " --user " + env("VELMORINE_REDIS_USER") + " ";
  // Old keys would change the replies expected next: RPUSH answers the length of the whole list,
  // and HSET counts only fields that are new.
  sh(cli + "-n 0 DEL bk:string bk:list bk:hash");
  // The replies in order: OK for the string, 3 list elements, 2 new hash fields.
  ASSERT_EQ(sh(cli + "-n 0 SET bk:string 'hello world' && " + cli + "-n 0 RPUSH bk:list a b c && " + cli +
               "-n 0 HSET bk:hash f1 v1 f2 v2"),
            "OK\n3\n2\n");
  ::setenv("VELMORINE_BACKUP_REDIS_PASSWORD", env("VELMORINE_REDIS_PASSWORD").c_str(), 1);
  fs::path out = dir.path() / "dump.rdb";
  auto id = backup(R"({"type":"Redis","options":{"redis_cli_path":"","host":"127.0.0.1","port":)" +
                       json_text(env("VELMORINE_REDIS_PORT")) + R"(,"username":)" + json_text(env("VELMORINE_REDIS_USER")) +
                       R"(,"password":"env:VELMORINE_BACKUP_REDIS_PASSWORD","tls":null,"proxy":null}})",
                   out);
  ASSERT_EQ(id, "0") << id;
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"})) << stderr_text(id);
  // REDIS is the marker at the start of every RDB file.
  EXPECT_EQ(file_text(out).substr(0, 5), "REDIS");

  // A throwaway server loads the file as its own snapshot.
  std::string port = sh("python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\",0)); "
                        "print(s.getsockname()[1])'");
  // Cuts the line feed that print adds: "40123\n" has its last other character at index 4, so
  // erasing starts at 5.
  port.erase(port.find_last_not_of('\n') + 1);
  fs::path data = dir.path() / "redis";
  fs::create_directories(data);
  // The name has to match --dbfilename below, and the file has to be in place before the server
  // starts, as it is read once at startup.
  fs::copy_file(out, data / "dump.rdb");
  // With the append-only file off the server loads its data from the RDB file, and the empty
  // --save keeps it from writing snapshots of its own over it.
  std::string server = "redis-server --port " + port + " --bind 127.0.0.1 --dir '" + data.string() +
                       "' --dbfilename dump.rdb --save '' --appendonly no --daemonize yes --pidfile '" +
                       (data / "pid").string() + "' --logfile '" + (data / "log").string() + "'";
  ASSERT_EQ(sh(server), "");
  std::string local = "redis-cli -h 127.0.0.1 -p " + port + " ";
  // The server starts in the background and answers PING with an error while it is still loading,
  // so PONG means that the data is ready. Gives up after 500 tries with 10 ms between them.
  for (int i = 0; i < 500 && sh(local + "PING 2>/dev/null") != "PONG\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sh(local + "GET bk:string"), "hello world\n");
  EXPECT_EQ(sh(local + "LRANGE bk:list 0 -1"), "a\nb\nc\n");
  EXPECT_EQ(sh(local + "HGET bk:hash f2"), "v2\n");
  // Stops the background server without saving; the connection closes during the shutdown, so a
  // failure of the client is of no interest here.
  sh(local + "SHUTDOWN NOSAVE 2>/dev/null || true");
}

TEST_F(DumpPeer, CancelledPgDumpKeepsThePreviousBackup) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  make_pg_source();
  // A lock held by another session makes pg_dump wait inside the server.
  fs::path out = dir.path() / "pg.sql";
  std::ofstream(out) << "previous backup";
  // popen returns at once and leaves psql running beside the test. The lock lasts as long as its
  // transaction, which pg_sleep holds open for 30 seconds.
  FILE* holder = ::popen(("psql -X -q -h " + env("VELMORINE_PG_HOST") + " -p " + env("VELMORINE_PG_PORT") +
                          " -U velmorine -d bk_src -c 'BEGIN; LOCK TABLE items IN ACCESS EXCLUSIVE MODE; "
                          "SELECT pg_sleep(30); COMMIT' >/dev/null 2>&1")
                             .c_str(),
                         "r");
  ASSERT_NE(holder, nullptr);
  // Asks up to 1000 times with 10 ms between tries, then probes once more and returns that answer,
  // so a timeout shows the last state in the failed assertion.
  auto poll_until = [](const std::function<std::string()>& probe, const std::string& wanted) {
    for (int i = 0; i < 1000 && probe() != wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return probe();
  };
  // The backup must not start before the lock is granted, otherwise pg_dump could take its own
  // lock first and run to the end.
  ASSERT_EQ(poll_until([] { return psql("bk_src", "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = "
                                                  "l.relation WHERE c.relname = 'items' AND l.granted AND "
                                                  "l.mode = 'AccessExclusiveLock'"); },
                       "1\n"),
            "1\n");
  auto reply = start(pg_config("Plain"), out);
  ASSERT_EQ(reply, "ok 0");
  // pg_dump is waiting for the lock: it is still running when cancelled.
  EXPECT_EQ(poll_until([] { return psql("velmorine", "SELECT count(*) FROM pg_stat_activity WHERE "
                                                     "application_name = 'pg_dump' AND wait_event_type = 'Lock'"); },
                       "1\n"),
            "1\n");
  EXPECT_EQ(call("cancel_backup", R"({"id":0})"), "ok null");
  wait_for("0", "exitwithkill");
  EXPECT_EQ(outline("0"), (std::vector<std::string>{"exitwithkill"})) << stderr_text("0");
  EXPECT_EQ(file_text(out), "previous backup");
  // A cancelled dump must not leave its temporary file behind.
  EXPECT_FALSE(fs::exists(out.string() + ".partial"));
  // Ends the session that holds the lock; without this the pclose below, which waits for psql to
  // exit, would sit out the rest of the 30 seconds.
  psql("velmorine", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'bk_src'");
  ::pclose(holder);
}
