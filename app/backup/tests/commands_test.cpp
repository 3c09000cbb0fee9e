// The backup commands through the invoke handler: preview, argument errors,
// a real sqlite3 backup restored and compared, the duckdb stand-in, failed
// starts, ids, and cancellation that keeps the previous backup.
#include "support/backup_harness.hpp"

#include <sys/stat.h>

using namespace velmorine;
using namespace velmorine::app_backup_test;

namespace {

std::string sqlite_config(const std::string& tool, const fs::path& db, const std::string& tables = "[]") {
  return R"({"type":"SQLite","options":{"sqlite3_path":)" + json_text(tool) + R"(,"database_path":)" +
         json_text(db.string()) + R"(,"tables":)" + tables + "}}";
}

// A stand-in tool: a shell script written into the test's folder.
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
  fs::path p = folder / name;
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

}  // namespace

TEST_F(BackupHarness, PreviewShowsTheCommandLine) {
  EXPECT_EQ(call("backup_command_preview", R"({"config":)" + sqlite_config("", "/data/shop.db", R"(["users","my table"])") + "}"),
            R"(ok "sqlite3 /data/shop.db '.dump \"users\" \"my table\"'")");
  EXPECT_EQ(call("backup_command_preview",
                 R"({"config":{"type":"Redis","options":{"redis_cli_path":"","host":"localhost","port":"6379",)"
                 R"("username":"u","password":"hunter2","tls":{"enabled":true,"insecure":false},"proxy":null}}})"),
            R"(ok "redis-cli -h localhost -p 6379 --user u --tls --rdb -")");
  EXPECT_EQ(call("backup_command_preview", R"({"config":)" + sqlite_config("", "a.db", R"(["a\nb"])") + "}"),
            R"(err "Table names cannot contain line breaks or NUL characters")");
}

TEST_F(BackupHarness, ArgumentErrors) {
  EXPECT_EQ(call("start_backup", R"({"path":"/tmp/x"})"),
            "err \"invalid args `config` for command `start_backup`: command start_backup missing required key config\"");
  EXPECT_EQ(call("backup_command_preview", R"({})"),
            "err \"invalid args `config` for command `backup_command_preview`: command backup_command_preview missing "
            "required key config\"");
  EXPECT_EQ(call("start_backup", R"({"config":{"type":"PostgreSQL","options":{}},"path":"/tmp/x"})"),
            "err \"invalid args `config` for command `start_backup`: missing field `pg_dump_path`\"");
  EXPECT_EQ(call("start_backup", R"({"config":)" + sqlite_config("", "a.db") + "}"),
            "err \"invalid args `path` for command `start_backup`: command start_backup missing required key path\"");
  for (const char* id : {"4294967296", "-1", "1.5", "\"1\""})
    EXPECT_EQ(call("cancel_backup", std::string(R"({"id":)") + id + "}").rfind("err \"invalid args `id` for command `cancel_backup`: ", 0), 0u)
        << id;
  EXPECT_EQ(call("cancel_backup", R"({})"),
            "err \"invalid args `id` for command `cancel_backup`: command cancel_backup missing required key id\"");
  EXPECT_EQ(call("cancel_backup", R"({"id":4294967295})"), "ok null");
}

TEST_F(BackupHarness, SqliteBackupRestoresToTheSameDatabase) {
  fs::path db = dir.path() / "shop.db";
  ASSERT_EQ(sh("sqlite3 '" + db.string() + "' \"CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT); "
               "CREATE TABLE \\\"my table\\\"(x); CREATE TABLE my(y); CREATE TABLE other(z); "
               "INSERT INTO users(name) VALUES ('ann'),('bob'),('it''s'); INSERT INTO \\\"my table\\\" VALUES (1),(2); "
               "INSERT INTO my VALUES (3); INSERT INTO other VALUES (4);\""),
            "");
  fs::path out = dir.path() / "shop.sql";
  std::ofstream(out) << "previous";
  auto id = backup(sqlite_config("", db), out);
  ASSERT_EQ(id, "0");
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"}));
  std::uint64_t written = 0;
  for (const auto& p : payloads(id)) {
    auto v = json::parse(p).value();
    if (v.find("type")->as_string() == "stdout") written = std::max(written, v.find("value")->as_unsigned());
  }
  EXPECT_EQ(written, fs::file_size(out));

  fs::path restored = dir.path() / "restored.db";
  EXPECT_EQ(sh("sqlite3 '" + restored.string() + "' < '" + out.string() + "'"), "");
  EXPECT_EQ(sh("sqlite3 '" + restored.string() + "' .dump"), sh("sqlite3 '" + db.string() + "' .dump"));

  // Only the named table, its blank kept inside the name.
  fs::path one = dir.path() / "one.sql";
  auto second = backup(sqlite_config("", db, R"(["my table"])"), one);
  ASSERT_EQ(second, "1");
  auto text = file_text(one);
  EXPECT_NE(text.find("INSERT INTO \"my table\" VALUES(2);"), std::string::npos) << text;
  EXPECT_EQ(text.find("INSERT INTO my VALUES"), std::string::npos) << text;
  EXPECT_EQ(text.find("users"), std::string::npos) << text;
}

TEST_F(BackupHarness, DuckDbStandInGetsTheTwoArguments) {
  auto tool = script(dir.path(), "duckdb-stub", R"(printf '%s|%s|%s' "$#" "$1" "$2")");
  fs::path out = dir.path() / "d.sql";
  auto id = backup(R"({"type":"DuckDB","options":{"duckdb_path":)" + json_text(tool.string()) +
                       R"(,"database_path":"x.duckdb","tables":["a b"]}})",
                   out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"}));
  EXPECT_EQ(file_text(out), R"(2|x.duckdb|.dump "a b")");
}

TEST_F(BackupHarness, FailedStartsUseNoIdAndLeaveNothing) {
  EXPECT_EQ(start(sqlite_config(" ", dir.path() / "a.db"), dir.path() / "x.sql"),
            R"(err "Failed to run command: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }")");
  ::unsetenv("VELMORINE_BACKUP_NO_SUCH_VAR");
  EXPECT_EQ(start(R"({"type":"MySQL","options":{"mysqldump_path":"","host":"h","port":"1","username":"",)"
                  R"("password":"env:VELMORINE_BACKUP_NO_SUCH_VAR","databases":[],"tables":[],"ignore_tables":[],)"
                  R"("flags":[],"custom":""}})",
                  dir.path() / "x.sql"),
            "err \"Environment variable `VELMORINE_BACKUP_NO_SUCH_VAR` not found\"");
  for (const char* port : {"", "+", "-1", " 5432", "54a2", "65536"}) {
    EXPECT_EQ(start(R"({"type":"Redis","options":{"redis_cli_path":"","host":"h","port":)" + json_text(port) +
                        R"(,"proxy":{"type":"ssh","options":{"host":"127.0.0.1","port":1,"user":"u",)"
                        R"("auth":{"type":"password","options":{"password":"p"}}}}}})",
                    dir.path() / "x.sql"),
              R"(err "Invalid port number")")
        << port;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x.sql"));
  auto tool = script(dir.path(), "quiet", "exit 0");
  EXPECT_EQ(start(sqlite_config(tool.string(), "a.db"), dir.path() / "x.sql"), "ok 0");
  wait_all_done();
  EXPECT_EQ(outline("0"), (std::vector<std::string>{"exit 0"}));
  EXPECT_FALSE(fs::exists(dir.path() / "x.sql"));
}

TEST_F(BackupHarness, CancelKillsTheToolAndKeepsThePreviousBackup) {
  auto tool = script(dir.path(), "slow-dump", "printf 'half a dump'; echo working >&2; exec sleep 60");
  fs::path out = dir.path() / "b.sql";
  std::ofstream(out) << "previous backup";
  auto reply = start(sqlite_config(tool.string(), "a.db"), out);
  ASSERT_EQ(reply, "ok 0");
  for (int i = 0; i < 1000 && payloads("0").size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(call("cancel_backup", R"({"id":0})"), "ok null");
  EXPECT_EQ(call("cancel_backup", R"({"id":0})"), "ok null");
  wait_for("0", "exitwithkill");
  EXPECT_EQ(outline("0"), (std::vector<std::string>{"exitwithkill"}));
  EXPECT_EQ(stderr_text("0"), "working\n");
  EXPECT_EQ(file_text(out), "previous backup");
  EXPECT_FALSE(fs::exists(out.string() + ".partial"));
}

TEST_F(BackupHarness, AFailingToolReportsItsErrorAndKeepsThePreviousBackup) {
  fs::path out = dir.path() / "b.sql";
  std::ofstream(out) << "previous backup";
  auto id = backup(sqlite_config("", dir.path() / "missing" / "nothing.db"), out);
  ASSERT_EQ(id, "0");
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 1"}));
  EXPECT_NE(stderr_text(id).find("unable to open database"), std::string::npos) << stderr_text(id);
  EXPECT_EQ(file_text(out), "previous backup");
}
