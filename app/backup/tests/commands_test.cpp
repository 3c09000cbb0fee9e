// The backup commands through the invoke handler: preview, argument errors,
// a real sqlite3 backup restored and compared, the duckdb stand-in, failed
// starts, ids, and cancellation that keeps the previous backup.
#include "support/backup_harness.hpp"

#include <sys/stat.h>

using namespace velmorine;
using namespace velmorine::app_backup_test;

namespace {

// `tables` is pasted in as raw JSON, so callers pass an array text such as ["users"], while the
// two paths are quoted here. With an empty `tool` the command line falls back to plain sqlite3, as
// the preview test shows.
std::string sqlite_config(const std::string& tool, const fs::path& db, const std::string& tables = "[]") {
  return R"({"type":"SQLite","options":{"sqlite3_path":)" + json_text(tool) + R"(,"database_path":)" +
         json_text(db.string()) + R"(,"tables":)" + tables + "}}";
}

// A stand-in tool: a shell script written into the test's folder.
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
  fs::path p = folder / name;
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before anything tries to run it.
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

}  // namespace

// Replies read as "ok " or "err " followed by the JSON answer, which is why quotes inside the
// expected command lines are escaped.
TEST_F(BackupHarness, PreviewShowsTheCommandLine) {
  // The whole .dump instruction is one shell argument in single quotes, with each table name in
  // double quotes inside it, so the blank in "my table" does not split the name.
  EXPECT_EQ(preview(sqlite_config("", "/data/shop.db", R"(["users","my table"])")),
            R"(ok "sqlite3 -readonly -bail /data/shop.db '.dump \"users\" \"my table\"'")");
  // The password must not show up in the preview: "hunter2" is in the configuration but nowhere in
  // the expected text. TLS with insecure set to false adds --tls and nothing more.
  EXPECT_EQ(preview(R"({"type":"Redis","options":{"redis_cli_path":"","host":"localhost","port":"6379",)"
                    R"("username":"u","password":"hunter2","tls":{"enabled":true,"insecure":false},"proxy":null}})"),
            R"(ok "redis-cli -h localhost -p 6379 --user u --tls --rdb -")");
  // The JSON escape \n becomes a real line feed in the table name, which would end the .dump
  // instruction early, so the name is refused.
  EXPECT_EQ(preview(sqlite_config("", "a.db", R"(["a\nb"])")),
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
  EXPECT_EQ(call("backup_command_preview", R"({"config":{"type":"MariaDB","options":{}}})"),
            "err \"invalid args `config` for command `backup_command_preview`: unknown variant `MariaDB`, expected one "
            "of `SQLite`, `DuckDB`, `PostgreSQL`, `MySQL`, `Redis`\"");
  // Ports travel as text in these configurations; a JSON number is a type error even though 5432
  // is a valid port.
  EXPECT_EQ(call("backup_command_preview", R"({"config":{"type":"PostgreSQL","options":{"pg_dump_path":"","host":"h",)"
                                           R"("port":5432}}})"),
            "err \"invalid args `config` for command `backup_command_preview`: invalid type: integer `5432`, expected a "
            "string\"");
  // The config is complete here, so the error has to name the missing path instead.
  EXPECT_EQ(call("start_backup", "{" + backup_arguments(sqlite_config("", "a.db")) + "}"),
            "err \"invalid args `path` for command `start_backup`: command start_backup missing required key path\"");
  // Ids are unsigned 32-bit integers: 4294967296 is one past the largest, and a negative, a
  // fraction and a quoted number are refused too. Comparing rfind at position 0 with 0 checks the
  // start of the reply only, as the rest differs by value.
  for (const char* id : {"4294967296", "-1", "1.5", "\"1\""})
    EXPECT_EQ(call("cancel_backup", std::string(R"({"id":)") + id + "}").rfind("err \"invalid args `id` for command `cancel_backup`: ", 0), 0u)
        << id;
  EXPECT_EQ(call("cancel_backup", R"({})"),
            "err \"invalid args `id` for command `cancel_backup`: command cancel_backup missing required key id\"");
  // The largest id passes the argument check, and since no backup runs under it this also shows
  // that cancelling an unknown id answers null.
  EXPECT_EQ(call("cancel_backup", R"({"id":4294967295})"), "ok null");
}

TEST_F(BackupHarness, SqliteBackupRestoresToTheSameDatabase) {
  fs::path db = dir.path() / "shop.db";
  // The table named my sits beside "my table" on purpose: if the blank ever split the name, the
  // single-table dump further down would pick up the wrong table.
  ASSERT_EQ(sh("sqlite3 '" + db.string() + "' \"CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT); "
               "CREATE TABLE \\\"my table\\\"(x); CREATE TABLE my(y); CREATE TABLE other(z); "
               "INSERT INTO users(name) VALUES ('ann'),('bob'),('it''s'); INSERT INTO \\\"my table\\\" VALUES (1),(2); "
               "INSERT INTO my VALUES (3); INSERT INTO other VALUES (4);\""),
            "");
  fs::path out = dir.path() / "shop.sql";
  // Old content in the target shows that a finished backup replaces the file: a leftover
  // "previous" would break both the size check and the restore.
  std::ofstream(out) << "previous";
  auto id = backup(sqlite_config("", db), out);
  ASSERT_EQ(id, "0");
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"}));
  // The stdout events carry a byte count, and the largest one reported has to match the size of
  // the finished file.
  std::uint64_t written = 0;
  for (const auto& p : payloads(id)) {
    auto v = json::parse(p).value();
    if (v.find("type")->as_string() == "stdout") written = std::max(written, v.find("value")->as_unsigned());
  }
  EXPECT_EQ(written, fs::file_size(out));

  fs::path restored = dir.path() / "restored.db";
  EXPECT_EQ(sh("sqlite3 '" + restored.string() + "' < '" + out.string() + "'"), "");
  // Both databases are dumped again and compared as text, which covers schema and rows of all four
  // tables at once.
  EXPECT_EQ(sh("sqlite3 '" + restored.string() + "' .dump"), sh("sqlite3 '" + db.string() + "' .dump"));

  // Only the named table, its blank kept inside the name.
  fs::path one = dir.path() / "one.sql";
  // The second backup of the same process draws id 1, as ids count up from 0.
  auto second = backup(sqlite_config("", db, R"(["my table"])"), one);
  ASSERT_EQ(second, "1");
  auto text = file_text(one);
  EXPECT_NE(text.find("INSERT INTO \"my table\" VALUES(2);"), std::string::npos) << text;
  EXPECT_EQ(text.find("INSERT INTO my VALUES"), std::string::npos) << text;
  EXPECT_EQ(text.find("users"), std::string::npos) << text;
}

TEST_F(BackupHarness, DuckDbStandInGetsItsArguments) {
  // Prints the number of arguments and then the first four, separated by bars, so the backup file
  // itself records how the tool was called.
  auto tool = script(dir.path(), "duckdb-stub", R"(printf '%s|%s|%s|%s|%s' "$#" "$1" "$2" "$3" "$4")");
  fs::path db = dir.path() / "x.duckdb";
  // Eight bytes, then the DUCK marker at offset 8, then filler: enough for the file to be taken as
  // a DuckDB database, though no real one could be read from it.
  std::ofstream(db, std::ios::binary) << std::string(8, '\0') << "DUCK" << std::string(100, '\0');
  auto duck = [&](const fs::path& file) {
    return R"({"type":"DuckDB","options":{"duckdb_path":)" + json_text(tool.string()) + R"(,"database_path":)" +
           json_text(file.string()) + R"(,"tables":["a b"]}})";
  };
  fs::path out = dir.path() / "d.sql";
  auto id = backup(duck(db), out);
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"}));
  // Four arguments in all: the table name with its blank stays quoted inside the single .dump
  // argument instead of becoming a fifth.
  EXPECT_EQ(file_text(out), "4|-readonly|-bail|" + db.string() + R"(|.dump "a b")");
  // A SQLite file is no DuckDB database.
  fs::path other = dir.path() / "s.db";
  ASSERT_EQ(sh("sqlite3 '" + other.string() + "' 'CREATE TABLE t(x)'"), "");
  EXPECT_EQ(start(duck(other), out), "err " + json_text("'" + other.string() + "' is not a DuckDB database"));
}

// Runs one failing start after another and then a good one; the good one answering id 0 proves
// that none of the failures drew an id.
TEST_F(BackupHarness, FailedStartsUseNoIdAndLeaveNothing) {
  fs::path db = dir.path() / "a.db";
  ASSERT_EQ(sh("sqlite3 '" + db.string() + "' 'CREATE TABLE t(x)'"), "");
  // A single blank is not an empty path, so the default tool is not used; the blank is run as a
  // program name and the system answers with error 2, no such file.
  EXPECT_EQ(start(sqlite_config(" ", db), dir.path() / "x.sql"),
            R"(err "Failed to run command: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }")");
  ::unsetenv("VELMORINE_BACKUP_NO_SUCH_VAR");
  EXPECT_EQ(start(R"({"type":"MySQL","options":{"mysqldump_path":"","host":"h","port":"1","username":"",)"
                  R"("password":"env:VELMORINE_BACKUP_NO_SUCH_VAR","databases":[],"tables":[],"ignore_tables":[],)"
                  R"("flags":[],"custom":""}})",
                  dir.path() / "x.sql"),
            "err \"Environment variable `VELMORINE_BACKUP_NO_SUCH_VAR` not found\"");
  // A port text the forward cannot use is refused before any connection.
  for (const char* port : {"", "+", "-1", " 5432", "54a2", "65536"}) {
    // The reply tells the order of the checks: nothing is expected to listen on port 1, so a
    // connection attempt would give an "SSH proxy error" instead. 65536 is one past the largest
    // port.
    EXPECT_EQ(start(R"({"type":"Redis","options":{"redis_cli_path":"","host":"h","port":)" + json_text(port) +
                        R"(,"proxy":{"type":"ssh","options":{"host":"127.0.0.1","port":1,"user":"u",)"
                        R"("auth":{"type":"password","options":{"password":"p"}}}}}})",
                    dir.path() / "x.sql"),
              R"(err "Invalid port number")")
        << port;
  }
  // A forward that cannot be opened starts nothing.
  EXPECT_EQ(start(R"({"type":"Redis","options":{"redis_cli_path":"","host":"h","port":"6379",)"
                  R"("proxy":{"type":"ssh","options":{"host":"127.0.0.1","port":1,"user":"u",)"
                  R"("auth":{"type":"password","options":{"password":"p"}}}}}})",
                  dir.path() / "x.sql")
                .rfind("err \"SSH proxy error: ", 0),
            0u);
  // Checked before the successful start below, so it speaks for the failed ones alone.
  EXPECT_FALSE(fs::exists(dir.path() / "x.sql"));
  // The backup file's folder is looked at before the tool starts.
  EXPECT_EQ(start(sqlite_config("", db), dir.path() / "Downloads" / "x.sql"),
            "err " + json_text("The folder '" + (dir.path() / "Downloads").string() + "' does not exist"));
  // A tool that exits with 0 but writes nothing gives no stdoutcompleted event and leaves no
  // backup file, as the last two checks show.
  auto tool = script(dir.path(), "quiet", "exit 0");
  EXPECT_EQ(start(sqlite_config(tool.string(), db), dir.path() / "x.sql"), "ok 0");
  wait_all_done();
  EXPECT_EQ(outline("0"), (std::vector<std::string>{"exit 0"}));
  EXPECT_FALSE(fs::exists(dir.path() / "x.sql"));
}

TEST_F(BackupHarness, CancelKillsTheToolAndKeepsThePreviousBackup) {
  // Half a dump on standard output, a line on standard error, then a long sleep. The exec replaces
  // the shell with sleep, so the kill reaches the process that is really waiting and no child is
  // left holding the pipes.
  auto tool = script(dir.path(), "slow-dump", "printf 'half a dump'; echo working >&2; exec sleep 60");
  fs::path out = dir.path() / "b.sql";
  std::ofstream(out) << "previous backup";
  fs::path db = dir.path() / "a.db";
  ASSERT_EQ(sh("sqlite3 '" + db.string() + "' 'CREATE TABLE t(x)'"), "");
  auto reply = start(sqlite_config(tool.string(), db), out);
  ASSERT_EQ(reply, "ok 0");
  // Waits up to about ten seconds (1000 rounds of 10 ms) for two events, so that the cancel hits a
  // tool that has already produced output.
  for (int i = 0; i < 1000 && payloads("0").size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(call("cancel_backup", R"({"id":0})"), "ok null");
  // The first cancel took the entry out of the registry, so this one finds nothing and must still
  // answer null.
  EXPECT_EQ(call("cancel_backup", R"({"id":0})"), "ok null");
  wait_for("0", "exitwithkill");
  EXPECT_EQ(outline("0"), (std::vector<std::string>{"exitwithkill"}));
  EXPECT_EQ(stderr_text("0"), "working\n");
  EXPECT_EQ(file_text(out), "previous backup");
  // The half dump must not stay behind under its temporary name either.
  EXPECT_FALSE(fs::exists(out.string() + ".partial"));
}

// The real sqlite3 on every kind of file that is not a good database: a
// missing one (which sqlite3 would create), one of another kind, an empty one,
// and one whose header passes but whose pages are garbage (sqlite3 writes the
// error into the dump and exits with 0). None replaces the previous backup.
TEST_F(BackupHarness, NoBadDatabaseFileReplacesAGoodBackup) {
  fs::path out = dir.path() / "b.sql";
  fs::path good = dir.path() / "good.db";
  ASSERT_EQ(sh("sqlite3 '" + good.string() + "' \"CREATE TABLE t(x); INSERT INTO t VALUES ('kept');\""), "");
  ASSERT_EQ(backup(sqlite_config("", good), out), "0");
  const std::string previous = file_text(out);
  ASSERT_NE(previous.find("INSERT INTO t VALUES('kept');"), std::string::npos) << previous;

  fs::path missing = dir.path() / "missing.db";
  fs::path text = dir.path() / "notes.txt";
  std::ofstream(text) << "not a database\n";
  fs::path empty = dir.path() / "empty.db";
  // Opening the stream and closing it at once creates a file of zero bytes.
  std::ofstream{empty};
  fs::path garbage = dir.path() / "garbage.db";
  // The explicit length 16 keeps the NUL that ends the SQLite header string; without it the
  // literal would be cut at 15 bytes. The 4000 bytes of 0xff after it make the pages unreadable.
  std::ofstream(garbage, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(4000, '\xff');
  fs::path folder = dir.path() / "folder.db";
  fs::create_directory(folder);
  struct Case {
    fs::path file;
    std::string refused;  // the reply of start_backup, or empty when the tool runs
  };
  // The first four are refused before the tool starts; only the garbage file gets past the header
  // check and has to be caught from the dump itself.
  const std::vector<Case> cases = {
      {missing, "The database file '" + missing.string() + "' does not exist"},
      {text, "'" + text.string() + "' is not a SQLite database"},
      {empty, "'" + empty.string() + "' is not a SQLite database"},
      {folder, "'" + folder.string() + "' is not a database file"},
      {garbage, ""},
  };
  for (const auto& c : cases) {
    auto reply = start(sqlite_config("", c.file), out);
    if (!c.refused.empty()) {
      EXPECT_EQ(reply, "err " + json_text(c.refused)) << c.file;
    } else {
      ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
      auto id = reply.substr(3);
      wait_all_done();
      // The tool's own exit code is 0, so that alone cannot decide; the ioerror in place of
      // stdoutcompleted is what marks the dump as rejected.
      EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "ioerror"})) << stderr_text(id);
      EXPECT_NE(stderr_text(id).find("/**** ERROR: (26) file is not a database *****/"), std::string::npos)
          << stderr_text(id);
      EXPECT_NE(stderr_text(id).find("the previous backup is kept"), std::string::npos) << stderr_text(id);
    }
    // Compared after every case, so a failure names the file that damaged the backup.
    EXPECT_EQ(file_text(out), previous) << c.file;
  }
  EXPECT_FALSE(fs::exists(missing));
  // Six entries: b.sql, good.db, notes.txt, empty.db, garbage.db and folder.db. A seventh would be
  // a created missing.db or a leftover partial file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

TEST_F(BackupHarness, EventsGoToTheWindowThatStartedTheBackupOnly) {
  fs::path db = dir.path() / "shop.db";
  ASSERT_EQ(sh("sqlite3 '" + db.string() + "' 'CREATE TABLE t(x); INSERT INTO t VALUES (1);'"), "");
  // The last argument is the label of the calling window, which start_backup hands to the
  // forwarder as the target of the events.
  auto reply = platform_fake::invoke_and_pump(
      shell, *handler, "start_backup",
      "{" + backup_arguments(sqlite_config("", db)) + R"(,"path":)" + json_text((dir.path() / "b.sql").string()) + "}",
      "backup_2");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  wait_all_done();
  std::vector<std::string> targets;
  for (const auto& e : shell.events())
    if (e.event == "backup-task-" + reply.substr(3)) targets.push_back(e.target);
  // Needed because the comparison below would also hold for an empty list.
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets, std::vector<std::string>(targets.size(), "backup_2"));
}

// A dump tool on PATH that warns on standard error and exits with 0: the
// backup is made (its dump passes the check) and the warning is in the log.
TEST_F(BackupHarness, AWarningOnStandardErrorStillGivesABackup) {
  fs::path bin = dir.path() / "bin";
  fs::create_directory(bin);
  // Named sqlite3 and placed first on PATH, so the empty tool path in the configuration finds this
  // script instead of the real program.
  script(bin, "sqlite3",
         "echo 'Warning: unknown locale, using C' >&2\n"
         "printf 'PRAGMA foreign_keys=OFF;\\nBEGIN TRANSACTION;\\nCREATE TABLE t(x);\\nCOMMIT;\\n'");
  const char* old_path = std::getenv("PATH");
  // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  fs::path db = dir.path() / "a.db";
  // 16 bytes of header string plus 84 zero bytes make 100, the size of a SQLite file header; the
  // script never reads it, only the check before the start does.
  std::ofstream(db, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(84, '\0');
  fs::path out = dir.path() / "w.sql";
  std::ofstream(out) << "previous";
  auto id = backup(sqlite_config("", db), out);
  ::setenv("PATH", saved.c_str(), 1);
  // Asserted only after PATH is restored, since a failing ASSERT leaves the test at once and would
  // pass the changed PATH on to later tests.
  ASSERT_EQ(id, "0");
  EXPECT_EQ(outline(id), (std::vector<std::string>{"exit 0", "stdoutcompleted"}));
  EXPECT_EQ(stderr_text(id), "Warning: unknown locale, using C\n");
  EXPECT_EQ(file_text(out), "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE t(x);\nCOMMIT;\n");
}
