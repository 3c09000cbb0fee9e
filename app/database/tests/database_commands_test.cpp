// connect, test and close on SQLite files, through the command table and the
// invoke handler the shell uses.
#include <app_database/database_commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/write.hpp>
#include <platform_fake/line_reply.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

using namespace velmorine;
namespace fs = std::filesystem;

namespace {

// Builds the payload of connect and test. The path and the script go through append_string, which
// quotes and escapes them; a null initial becomes a JSON null. For example, path /tmp/a.db with
// readonly false and no script gives
// {"config":{"type":"SQLite","options":{"path":"/tmp/a.db","readonly":false,"initial":null}}}.
std::string sqlite_config(const fs::path& path, bool readonly, const char* initial = nullptr) {
  std::string out = R"({"config":{"type":"SQLite","options":{"path":)";
  json::append_string(out, path.string());
  out += std::string(R"(,"readonly":)") + (readonly ? "true" : "false") + R"(,"initial":)";
  if (initial) json::append_string(out, initial);
  else out += "null";
  return out + "}}}";
}

// The state is shared with the command table, so connected() looks into the same store that
// invoke() changes. The runtime is declared first and so destroyed last, after the handler that
// was given its executor.
struct DatabaseCommands : ::testing::Test {
  runtime::Runtime rt{2, 1};
  std::shared_ptr<app_database::DatabaseState> state = std::make_shared<app_database::DatabaseState>();
  std::unique_ptr<ipc::InvokeHandler> handler;
  test_support::TempDir dir;

  DatabaseCommands() {
    std::vector<ipc::CommandEntry> table;
    app_database::add_database_commands(table, state);
    handler = std::make_unique<ipc::InvokeHandler>(std::make_shared<const ipc::CommandTable>(std::move(table)),
                                                   rt.executor());
  }

  // Blocks the test thread until the reply has arrived, so consecutive calls run strictly one
  // after another and a check after a call sees its effects.
  std::string invoke(const std::string& cmd, const std::string& payload, const std::string& window = "w1") {
    std::promise<std::string> p;
    auto f = p.get_future();
    platform::InvokeRequest r;
    r.command = cmd;
    r.payload = payload;
    r.window_label = window;
    r.reply = platform_fake::promise_reply(std::move(p));
    // Returns before waiting on the future: a command the handler does not take is reported at
    // once.
    if (!handler->handle(r)) return "not found";
    return f.get();
  }

  // Asks the store directly instead of running a command, so the check depends on no command's
  // reply.
  bool connected(const std::string& window) {
    auto r = runtime::block_on(rt.executor(), registered(state->store, window));
    return r && *r;
  }
  // The store is passed by value, so the lookup relies on copies of a ConnectionStore sharing one
  // registry. Being static, the coroutine holds no pointer to the fixture.
  static awaitable<bool> registered(database::ConnectionStore store, std::string label) {
    auto c = co_await store.get_connection(std::move(label));
    co_return c.has_value();
  }
};

// Built from the SQLite header's version macro, so the expectation follows the library the test is
// compiled against.
const std::string kVersion = std::string("ok \"SQLite version: ") + SQLITE_VERSION + "\"";

}  // namespace

TEST_F(DatabaseCommands, TestOnSqliteFiles) {
  const fs::path fresh = dir.path() / "new.db";
  const fs::path junk = dir.path() / "junk.db";
  std::ofstream(junk) << "this is plainly not a database file, it is only some text that goes on and on......";
  struct Case {
    std::string payload;
    std::string reply;
  };
  // The order matters: the first case creates new.db, which the second can then open read-only.
  // The script case expects the error of its second statement, which is about the column, so
  // CREATE TABLE must have run before it.
  const Case cases[] = {
      {sqlite_config(fresh, false), kVersion},
      {sqlite_config(fresh, true), kVersion},  // now it exists
      {sqlite_config(dir.path() / "missing.db", true), R"(err "unable to open database file")"},
      {sqlite_config(dir.path() / "no-dir" / "x.db", false), R"(err "unable to open database file")"},
      {sqlite_config(junk, false), R"(err "file is not a database")"},
      {sqlite_config(fresh, false, "CREATE TABLE t(a); SELECT nope FROM t;"), R"(err "no such column: nope")"},
      {R"({"config":{"type":"chDB","options":{"path":"x","database":"d","readonly":false}}})",
       R"(err "chDB is not supported on the current platform.")"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke("test", c.payload), c.reply) << c.payload;
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(dir.path() / "missing.db")) << "read-only never creates the file";
  // Checked after all the cases, so it also covers those that opened their file successfully.
  EXPECT_FALSE(connected("w1")) << "test never registers a connection";
}

TEST_F(DatabaseCommands, ConnectAndClose) {
  const fs::path db = dir.path() / "c.db";
  EXPECT_EQ(invoke("close", "{}"), "ok null") << "closing without a connection";
  EXPECT_EQ(invoke("connect", sqlite_config(db, false, "CREATE TABLE t(a);")), "ok null");
  EXPECT_TRUE(connected("w1"));
  // Connections are kept per window label, so connecting w1 must not show up under w2.
  EXPECT_FALSE(connected("w2"));
  // A test beside an open connection leaves it registered.
  EXPECT_EQ(invoke("test", sqlite_config(db, true)), kVersion);
  EXPECT_TRUE(connected("w1"));
  EXPECT_EQ(invoke("close", "{}"), "ok null");
  EXPECT_FALSE(connected("w1"));

  // A failed connect leaves the window without a connection.
  EXPECT_EQ(invoke("connect", sqlite_config(db, false)), "ok null");
  // The window was connected just before, so the check below shows that a connect that fails to
  // open its file still gives up the earlier connection.
  EXPECT_EQ(invoke("connect", sqlite_config(dir.path() / "gone.db", true)), R"(err "unable to open database file")");
  EXPECT_FALSE(connected("w1"));
  EXPECT_EQ(invoke("connect", R"({"config":{"type":"chDB","options":{"path":"x","database":"d","readonly":false}}})"),
            R"(err "chDB is not supported on the current platform.")");
  // rfind with position 0 can match only at the start, so this compares the beginning of the reply
  // and leaves the rest of the message open.
  EXPECT_EQ(invoke("connect", "{}").rfind("err \"invalid args `config` for command `connect`", 0), 0u);
}

// A file that is not a database opens without complaint; connect reads the
// schema once so the window is never shown connected to it.
TEST_F(DatabaseCommands, ConnectToAFileThatIsNotADatabaseFails) {
  const fs::path junk = dir.path() / "junk.db";
  {
    // The inner scope closes the stream, so all 4096 bytes are in the file before the first
    // connect reads it.
    std::ofstream out(junk, std::ios::binary);
    out << std::string(4096, 'x');
  }
  // Both modes are tried because a read-only open must notice the bad file just as a writable one
  // does.
  for (bool readonly : {false, true}) {
    EXPECT_EQ(invoke("connect", sqlite_config(junk, readonly)), R"(err "file is not a database")") << readonly;
    EXPECT_FALSE(connected("w1"));
    EXPECT_EQ(invoke("test", sqlite_config(junk, readonly)), R"(err "file is not a database")") << readonly;
  }
}

TEST_F(DatabaseCommands, SecretResolutionFailureTouchesNothing) {
  const fs::path db = dir.path() / "s.db";
  // Gives the window a connection to lose; without it the last check would prove nothing.
  ASSERT_EQ(invoke("connect", sqlite_config(db, false)), "ok null");
  // A PostgreSQL password naming a variable that is not set.
  ::unsetenv("VELMORINE_TEST_UNSET_SECRET");
  const std::string pg = R"({"config":{"type":"PostgreSQL","options":{"host":"127.0.0.1","port":1,"user":"u",)"
                         R"("password":"env:VELMORINE_TEST_UNSET_SECRET","database":"d",)"
                         R"("tls":{"mode":"Disabled","config":{}}}}})";
  // The error names the variable and not the server, which shows that secrets are resolved before
  // the host is contacted.
  const std::string reply = R"(err "Secret resolve error: Environment variable `VELMORINE_TEST_UNSET_SECRET` not found")";
  EXPECT_EQ(invoke("connect", pg), reply);
  EXPECT_EQ(invoke("test", pg), reply);
  // Unlike a file that cannot be opened, an unresolved secret ends connect before the window's
  // earlier connection is dropped.
  EXPECT_TRUE(connected("w1")) << "the window keeps its connection";
}
