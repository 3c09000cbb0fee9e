// The local-store commands end to end: each request goes through the ipc
// invoke handler over a real data.db, answered as the page would see it.
#include <app/memory_services.hpp>
#include <app/window_state.hpp>
#include <app_client/commands.hpp>
#include <app_client/query_files.hpp>
#include <client_store/client.hpp>
#include <ipc/invoke_handler.hpp>
#include <platform_fake/fake_shell.hpp>
#include <platform_fake/line_reply.hpp>
#include <runtime/runtime.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

using namespace velmorine;

namespace {

// Options that parse as a valid SQLite config, so an update sent with an unknown cid gets past
// argument reading and its reply depends only on the missing row.
const char* const kOptions = R"({"path":"a.db","readonly":false,"initial":null})";

// Opened in binary so CRLF comes back byte for byte. A file that can't be opened reads as an empty
// string, so compare the result with non-empty text to prove that the file exists.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members stand in dependency order: app is built over shell and rt, and handler's table is built
// over app. Destruction runs backwards, so the handler goes first and the temporary directory
// last. Each test gets its own fixture and so starts with an empty store.
struct ClientCommands : ::testing::Test {
  test_support::TempDir dir;
  platform_fake::FakeShell shell;
  runtime::Runtime rt{2, 1};
  app::App app{shell, rt, std::make_shared<app::MemoryStartupServices>(), nullptr};
  std::shared_ptr<ipc::InvokeHandler> handler;

  // The window state manager is set before any command can run, because deleting a connection also
  // clears window geometry. Its path and data.db share the temporary directory, which matters to
  // the test that counts the directory's entries.
  ClientCommands() {
    app.window_states = std::make_shared<app::WindowStateManager>(dir.path() / ".window-state", app::WindowStateTable{});
    std::vector<ipc::CommandEntry> table;
    app_client::add_client_store_commands(table, app,
                                          *client_store::open_client_store((dir.path() / "data.db").string()));
    handler = std::make_shared<ipc::InvokeHandler>(std::make_shared<const ipc::CommandTable>(std::move(table)),
                                                   rt.executor());
  }

  // Returns the reply as one line, "ok " or "err " followed by JSON, so tests compare whole
  // strings. Commands without arguments use the default payload of an empty object.
  std::string invoke(const std::string& cmd, const std::string& payload = "{}") {
    return platform_fake::invoke_and_pump(shell, *handler, cmd, payload);
  }
  // The id inside an "ok \"...\"" reply.
  static std::string id_of(const std::string& reply) { return reply.substr(4, reply.size() - 5); }

  // The name and path are pasted into the JSON unescaped, so pass only text that needs no
  // escaping. Here options comes before type, while item() expects type first: key order in the
  // request doesn't carry over to the listing.
  std::string create_connection(const std::string& name, const std::string& path = "a.db") {
    return id_of(invoke("create_connection", R"({"name":")" + name + R"(","config":{"options":{"path":")" + path +
                                                 R"(","readonly":false,"initial":null},"type":"SQLite"}})"));
  }
  // The exact text of one connection in a listing, including key order. Tests join these with
  // commas and compare the full reply, so a change in how connections are written shows up here
  // first.
  std::string item(const std::string& cid, const std::string& name, const std::string& path = "a.db") {
    return R"({"cid":")" + cid + R"(","name":")" + name + R"(","config":{"type":"SQLite","options":{"path":")" + path +
           R"(","readonly":false,"initial":null}}})";
  }
};

}  // namespace

TEST_F(ClientCommands, ConnectionsListCreateUpdateSortDelete) {
  EXPECT_EQ(invoke("connection_list"), "ok []");
  const std::string a = create_connection("a");
  const std::string b = create_connection("b");
  const std::string c = create_connection("c");
  // 36 is the length of a hyphenated UUID; the import test relies on the same length when it cuts
  // an id out of a listing.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_EQ(invoke("connection_list"), "ok [" + item(a, "a") + "," + item(b, "b") + "," + item(c, "c") + "]");

  // A config may also arrive as a [type, options] pair. The later listing shows it in the object
  // form, with the new name and path.
  EXPECT_EQ(invoke("update_connection", R"({"cid":")" + a + R"(","name":"a2","config":["SQLite",{"path":"z.db","readonly":false,"initial":null}]})"),
            "ok null");
  // Updating a cid that has no row succeeds and adds nothing, as the next full listing proves.
  EXPECT_EQ(invoke("update_connection", R"({"cid":"nope","name":"x","config":["SQLite",)" + std::string(kOptions) + "]}"),
            "ok null");
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // reader's detail open. The name "x" must not be stored either: the listing below still says
  // "a2".
  EXPECT_EQ(invoke("update_connection", R"({"cid":")" + a + R"(","name":"x","config":{"type":"Nope","options":{}}})")
                .rfind("err \"invalid args `config` for command `update_connection`: ", 0),
            0u);
  // b is given twice and c not at all. The result is b, a, c: the second b doesn't move it behind
  // a, and the connection left out stays in the list after the named ones.
  EXPECT_EQ(invoke("connection_sort", R"({"cids":[")" + b + R"(",")" + a + R"(",")" + b + R"("]})"), "ok null");
  EXPECT_EQ(invoke("connection_list"),
            "ok [" + item(b, "b") + "," + item(a, "a2", "z.db") + "," + item(c, "c") + "]");
  // An empty order moves nothing and is not an error.
  EXPECT_EQ(invoke("connection_sort", R"({"cids":[]})"), "ok null");
  EXPECT_EQ(invoke("connection_list"),
            "ok [" + item(b, "b") + "," + item(a, "a2", "z.db") + "," + item(c, "c") + "]");
  EXPECT_EQ(invoke("create_connection", R"({"config":["SQLite",{}]})"),
            "err \"invalid args `name` for command `create_connection`: command create_connection missing required key name\"");

  // Deleting closes both windows and forgets their geometry.
  for (std::string label : {b, "backup_" + b}) {
    // A connection's own window is labelled with its bare id, its backup window with "backup_"
    // before the id. Both must exist beforehand, or the has_window checks after the delete would
    // prove nothing.
    platform::WindowSettings w;
    w.label = label;
    ASSERT_TRUE(shell.create_window(w));
    app.window_states->insert(label, app::WindowState{800, 600, 1, 2});
  }
  // One entry is stored under b and one under a different cid. The delete must take the first
  // along and leave the second, which the two get_storage calls below check.
  EXPECT_EQ(invoke("set_storage", R"({"cid":")" + b + R"(","key":"chatPanel","value":"true"})"), "ok null");
  EXPECT_EQ(invoke("set_storage", R"({"cid":"","key":"column-transform","value":"[]"})"), "ok null");
  EXPECT_EQ(invoke("delete_connection", R"({"cid":")" + b + R"("})"), "ok null");
  EXPECT_FALSE(shell.has_window(b));
  EXPECT_FALSE(shell.has_window("backup_" + b));
  // The two labels are checked differently: b must be marked as removed, while the backup label
  // must simply have no stored state.
  EXPECT_TRUE(app.window_states->is_removed(b));
  EXPECT_FALSE(app.window_states->get_window_state("backup_" + b));
  EXPECT_EQ(invoke("get_storage", R"({"cid":")" + b + R"(","key":"chatPanel"})"), "ok null");
  EXPECT_EQ(invoke("get_storage", R"({"cid":"","key":"column-transform"})"), R"(ok "[]")");
  EXPECT_EQ(invoke("connection_list"), "ok [" + item(a, "a2", "z.db") + "," + item(c, "c") + "]");
}

TEST_F(ClientCommands, SavedQueries) {
  EXPECT_EQ(invoke("query_list", R"({"cid":"c"})"), "ok []");
  // Inside the raw string these are JSON escapes: the stored text holds real quotes around é, then
  // a backslash and the letter n, not a line break. The content reply must escape it back to the
  // same characters.
  const std::string q = id_of(invoke("create_query", R"({"cid":"c","name":"Report","content":"SELECT \"é\"\\n"})"));
  EXPECT_EQ(invoke("query_content", R"({"qid":")" + q + R"("})"), R"(ok "SELECT \"é\"\\n")");
  EXPECT_EQ(invoke("duplicate_query", R"({"qid":")" + q + R"("})"), "ok null");
  const std::string list = invoke("query_list", R"({"cid":"c"})");
  // The copy's id isn't known, so the match starts just after it. Ending at }] pins the order: the
  // copy comes directly before the original, and the original is last.
  EXPECT_NE(list.find(R"(","name":"Report Copy"},{"qid":")" + q + R"(","name":"Report"}])"), std::string::npos) << list;
  EXPECT_EQ(invoke("rename_query", R"({"qid":")" + q + R"(","name":"R"})"), "ok null");
  EXPECT_EQ(invoke("update_query", R"({"qid":")" + q + R"(","content":""})"), "ok null");
  EXPECT_EQ(invoke("query_content", R"({"qid":")" + q + R"("})"), R"(ok "")");
  // Both commands accept an unknown qid without error. One payload serves both, so it carries
  // content and name, and the key a command doesn't use must not make it fail.
  for (const char* cmd : {"update_query", "rename_query"})
    EXPECT_EQ(invoke(cmd, R"({"qid":"none","content":"x","name":"x"})"), "ok null");
  // This history entry exists so that the delete has something to take along; the last check
  // expects the query's history to be gone with it.
  EXPECT_EQ(invoke("create_query_history", R"({"cid":"c","qid":")" + q + R"(","content":"x"})"), "ok null");
  EXPECT_EQ(invoke("delete_query", R"({"qid":")" + q + R"("})"), "ok null");
  EXPECT_EQ(invoke("query_content", R"({"qid":")" + q + R"("})"), R"(err "Local data database: Query returned no rows")");
  EXPECT_EQ(invoke("query_history_list", R"({"qid":")" + q + R"(","page":1,"limit":30})"), "ok []");
}

// The error text can be left out, null or empty, and all three are accepted. The listing must
// contain both a null and an empty error, so empty text is not folded into null.
TEST_F(ClientCommands, History) {
  EXPECT_EQ(invoke("create_query_history", R"({"cid":"c","qid":"q","content":"a"})"), "ok null");
  EXPECT_EQ(invoke("create_query_history", R"({"cid":"c","qid":"q","content":"b","errorContent":null})"), "ok null");
  EXPECT_EQ(invoke("create_query_history", R"({"cid":"c","qid":"q","content":"c","errorContent":""})"), "ok null");
  const std::string all = invoke("query_history_list", R"({"qid":"q","page":1,"limit":30})");
  // The contents hold no braces, so each opening brace stands for one history record.
  EXPECT_EQ(std::count(all.begin(), all.end(), '{'), 3) << all;
  EXPECT_NE(all.find(R"("error":"")"), std::string::npos);
  EXPECT_NE(all.find(R"("error":null,"createdAt":)"), std::string::npos);
  // page and limit are read as i32 without rounding or wrapping. 1.5 is refused for its type,
  // while 3000000000 is an integer above 2147483647 and is refused for its value, hence the two
  // different texts.
  EXPECT_EQ(invoke("query_history_list", R"({"qid":"q","page":1.5,"limit":30})"),
            "err \"invalid args `page` for command `query_history_list`: invalid type: floating point `1.5`, expected i32\"");
  EXPECT_EQ(invoke("query_history_list", R"({"qid":"q","page":1,"limit":3000000000})"),
            "err \"invalid args `limit` for command `query_history_list`: invalid value: integer `3000000000`, expected i32\"");
  EXPECT_EQ(invoke("clear_query_history", R"({"qid":"q"})"), "ok null");
  EXPECT_EQ(invoke("query_history_list", R"({"qid":"q","page":1,"limit":30})"), "ok []");
}

TEST_F(ClientCommands, Storage) {
  // Already escaped for JSON, so the same string fits in the request and in the expected reply.
  // The odd spacing proves that the value is kept as written and not parsed and printed again.
  const std::string spaced = R"({ \"a\" : 1 ,  \"b\" : [ ] })";
  EXPECT_EQ(invoke("get_storage", R"({"cid":"c","key":"k"})"), "ok null");
  EXPECT_EQ(invoke("set_storage", R"({"cid":"c","key":"k","value":")" + spaced + R"("})"), "ok null");
  EXPECT_EQ(invoke("get_storage", R"({"cid":"c","key":"k"})"), "ok \"" + spaced + "\"");
  // The value must itself be JSON text. abc is not, so the database refuses it, and the next read
  // shows that the earlier value survives the failed write.
  EXPECT_EQ(invoke("set_storage", R"({"cid":"c","key":"k","value":"abc"})").rfind("err \"Local data database: ", 0), 0u);
  EXPECT_EQ(invoke("get_storage", R"({"cid":"c","key":"k"})"), "ok \"" + spaced + "\"");
  // Keys are case-sensitive: K finds nothing although k is set.
  EXPECT_EQ(invoke("get_storage", R"({"cid":"c","key":"K"})"), "ok null");
  EXPECT_EQ(invoke("delete_storage", R"({"cid":"c","key":"k"})"), "ok null");
  // Deleting a key that is already gone succeeds, so the command can be repeated.
  EXPECT_EQ(invoke("delete_storage", R"({"cid":"c","key":"k"})"), "ok null");
  EXPECT_EQ(invoke("get_storage", R"({"cid":"c","key":"k"})"), "ok null");
}

TEST_F(ClientCommands, ExportImportRoundTrip) {
  const std::string text = "SELECT 'é, ü, 日本'\r\nFROM t;\r\n";  // CRLF and non-ASCII
  // The same text as above with its line ends written as JSON escapes. The file must hold the raw
  // form, and the commands must exchange this one.
  std::string escaped = "SELECT 'é, ü, 日本'\\r\\nFROM t;\\r\\n";
  const std::string q = id_of(invoke("create_query", R"({"cid":"c","name":"n","content":")" + escaped + R"("})"));
  // The space and the extra dot check that an import names the query after the whole last path
  // component, extension included.
  const auto target = dir.path() / "monthly report.v2.sql";
  { std::ofstream(target) << "old content that must be replaced entirely"; }
  EXPECT_EQ(invoke("export_query", R"({"qid":")" + q + R"(","path":")" + target.string() + R"("})"), "ok null");
  EXPECT_EQ(read_file(target), text);
  EXPECT_EQ(invoke("import_query", R"({"cid":"d","path":")" + target.string() + R"("})"), "ok null");
  const std::string list = invoke("query_list", R"({"cid":"d"})");
  EXPECT_NE(list.find(R"("name":"monthly report.v2.sql")"), std::string::npos) << list;
  // The 7 skips the key and its opening quote, "qid":", and 36 is the id's length. Taking the
  // first match is enough because cid d holds just the imported query.
  const std::string imported = list.substr(list.find("\"qid\":\"") + 7, 36);
  EXPECT_EQ(invoke("query_content", R"({"qid":")" + imported + R"("})"), "ok \"" + escaped + "\"");
  // No leftovers beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // data.db and the target only
}

TEST_F(ClientCommands, ExportAndImportFailures) {
  const auto target = dir.path() / "x.sql";
  EXPECT_EQ(invoke("export_query", R"({"qid":"none","path":")" + target.string() + R"("})"),
            R"(err "Local data database: Query returned no rows")");
  // A failed lookup must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(target));
  const std::string q = id_of(invoke("create_query", R"({"cid":"c","name":"n","content":""})"));
  // The missing parent folder is reported, not created. The raw string needs the x delimiter
  // because the text contains a parenthesis followed by a quote, which would end a plain one
  // early.
  EXPECT_EQ(invoke("export_query", R"({"qid":")" + q + R"(","path":")" + (dir.path() / "no" / "x.sql").string() + R"("})"),
            R"x(err "Local data IO: No such file or directory (os error 2)")x");
  // A query with empty content is a valid export and gives a file of zero bytes, unlike an unknown
  // qid, which is an error.
  EXPECT_EQ(invoke("export_query", R"({"qid":")" + q + R"(","path":")" + target.string() + R"("})"), "ok null");
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
  { std::ofstream(target, std::ios::binary) << "caf\xe9"; }
  // The byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence. The file ends there,
  // so the import is refused and the text is not repaired.
  EXPECT_EQ(invoke("import_query", R"({"cid":"e","path":")" + target.string() + R"("})"),
            R"(err "Local data IO: stream did not contain valid UTF-8")");
  EXPECT_EQ(invoke("import_query", R"({"cid":"e","path":")" + (dir.path() / "missing").string() + R"("})"),
            R"x(err "Local data IO: No such file or directory (os error 2)")x");
  EXPECT_EQ(invoke("query_list", R"({"cid":"e"})"), "ok []");
}

TEST_F(ClientCommands, ImportRefusesHostileFilesAndStoresNothing) {
  const auto fifo = dir.path() / "pipe.sql";
  // Nothing ever opens the other end of this pipe, so an import that opened it in the ordinary
  // blocking way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = dir.path() / "huge.sql";
  { std::ofstream(huge).close(); }
  // The limit in the expected reply, 67108864, is 64 * 1024 * 1024 from kQueryFileLimit; change
  // them together.
  std::filesystem::resize_file(huge, 1200ull * 1024 * 1024);  // 1.2 GB reported, sparse
  const auto folder = dir.path() / "folder.sql";
  std::filesystem::create_directory(folder);
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", R"(err "Local data IO: not a regular file")"},
      {fifo.string(), R"(err "Local data IO: not a regular file")"},
      {huge.string(), R"(err "Local data IO: file is larger than 67108864 bytes")"},
      {folder.string(), R"x(err "Local data IO: Is a directory (os error 21)")x"},
  };
  for (const auto& [path, reply] : cases)
    EXPECT_EQ(invoke("import_query", R"({"cid":"h","path":")" + path + R"("})"), reply) << path;
  EXPECT_EQ(invoke("query_list", R"({"cid":"h"})"), "ok []");
}

TEST_F(ClientCommands, ExportIsPrivateToTheUser) {
  const std::string q = id_of(invoke("create_query", R"({"cid":"c","name":"n","content":"SELECT 1"})"));
  const auto fresh = dir.path() / "fresh.sql";
  const auto shared = dir.path() / "shared.sql";
  { std::ofstream(shared) << "old"; }
  // Modes are set explicitly because those of a newly created file depend on the umask of whoever
  // runs the test.
  std::filesystem::permissions(shared, std::filesystem::perms(0644));
  const auto tight = dir.path() / "tight.sql";
  { std::ofstream(tight) << "old"; }
  std::filesystem::permissions(tight, std::filesystem::perms(0400));
  // New files get 0600. An existing file never gains access: 0644 is cut down to 0600, and 0400
  // stays 0400. That last file is read-only, yet its content must still be replaced.
  const std::pair<std::filesystem::path, unsigned> cases[] = {{fresh, 0600}, {shared, 0600}, {tight, 0400}};
  for (const auto& [path, mode] : cases) {
    EXPECT_EQ(invoke("export_query", R"({"qid":")" + q + R"(","path":")" + path.string() + R"("})"), "ok null");
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(path).permissions()), mode) << path;
    EXPECT_EQ(read_file(path), "SELECT 1");
  }
}

// Configurations no page sends, as a script or a hostile page might: each is
// refused with the text naming what is wrong, and nothing is stored.
TEST_F(ClientCommands, HostileConfigurationsAreRefusedWithTheirTexts) {
  const std::string sqlite = R"({"path":"a.db","readonly":false})";
  const std::string pg = R"({"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","config":{}}})";
  const std::string ssh = R"({"host":"h","port":22,"user":"u","auth":{"type":"agent","options":{}}})";
  // Each expected reply is this prefix, the case's text and a closing quote, so a case lists only
  // what differs.
  const std::string refused = "err \"invalid args `config` for command `create_connection`: ";
  const std::pair<std::string, std::string> cases[] = {
      // A repeated key is named, whichever of its values would have been read.
      {R"({"type":"SQLite","options":)" + sqlite + R"(,"type":"PostgreSQL"})", "duplicate field `type`"},
      {R"({"type":"PostgreSQL","type":"SQLite","options":)" + pg + "}", "duplicate field `type`"},
      {R"({"type":"SQLite","options":)" + sqlite + R"(,"options":)" + sqlite + "}", "duplicate field `options`"},
      {R"({"type":"SQLite","options":{"path":"a.db","path":"b.db","readonly":false}})", "duplicate field `path`"},
      {R"({"type":"PostgreSQL","options":{"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","mode":"Require","config":{}}}})",
       "duplicate field `mode`"},
      {R"({"type":"PostgreSQL","options":{"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","config":{}},)"
       R"("proxy":{"type":"ssh","type":"ssh","options":)" + ssh + "}}}",
       "duplicate field `type`"},
      // Numbers: out of a double's range (named against the argument holding
      // it, with its place in the whole text), out of a port's, fractional.
      {R"({"type":"PostgreSQL","options":{"port":1e400,"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","config":{}}}})",
       "number out of range at line 1 column 71"},
      {R"({"type":"PostgreSQL","options":{"port":65536,"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","config":{}}}})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"type":"PostgreSQL","options":{"port":5432.5,"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","config":{}}}})",
       "invalid type: floating point `5432.5`, expected u16"},
      {R"({"type":"Oracle","options":{}})", ""},  // the kind list is long; only its start is checked
  };
  // An empty text marks the one case compared by prefix alone; all others must match to the last
  // character.
  for (const auto& [config, text] : cases) {
    // Column 71 in the 1e400 case counts from the start of this payload: 27 characters precede the
    // config, and the number ends at the config's 44th. Changing the name or the key order here
    // shifts it.
    const std::string reply = invoke("create_connection", R"({"name":"hostile","config":)" + config + "}");
    if (text.empty()) { EXPECT_EQ(reply.rfind(refused + "unknown variant `Oracle`, expected one of `", 0), 0u) << reply; }
    else EXPECT_EQ(reply, refused + text + "\"") << config;
  }
  // The configuration's failure does not become the name's.
  EXPECT_EQ(invoke("connection_list"), "ok []");
}

// Both kinds of slash separate, and empty or "." parts are dropped, so "dir/file.sql/./" still
// gives file.sql. A path ending in "..", one with no parts, or a bare drive such as C: gets the
// fallback name.
TEST(QueryFileName, FinalComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/monthly report.sql", "monthly report.sql"},
      {"C:\\Users\\u\\a.b.c.sql", "a.b.c.sql"},
      {"dir/noext", "noext"},
      {"dir/file.sql/./", "file.sql"},
      {"dir/..", "Unknown file name"},
      {"/", "Unknown file name"},
      {"C:", "Unknown file name"},
  };
  for (auto [path, name] : cases) EXPECT_EQ(app_client::query_name_from_path(path), name) << path;
}

// Without a store the commands are still registered in full. The count has to be adjusted whenever
// a client store command is added or removed.
TEST(NoStore, StateNotManaged) {
  platform_fake::FakeShell shell;
  runtime::Runtime rt{1, 1};
  app::App app{shell, rt, std::make_shared<app::MemoryStartupServices>(), nullptr};
  std::vector<ipc::CommandEntry> table;
  app_client::add_client_store_commands(table, app, std::nullopt);
  EXPECT_EQ(table.size(), 43u);
}

// Many writers in flight at once through one handler: the store lock lets
// each body run whole, so no id is given twice and every write lands.
TEST_F(ClientCommands, ConcurrentWritersInFlight) {
  constexpr int kEach = 40;
  std::vector<std::pair<std::string, std::future<std::string>>> answers;
  // The future is taken before the promise moves into the reply, and the name is copied into
  // answers before it moves into the request. An ASSERT inside a lambda leaves only the lambda,
  // not the test.
  auto send = [&](std::string cmd, std::string payload) {
    std::promise<std::string> p;
    answers.emplace_back(cmd, p.get_future());
    platform::InvokeRequest request;
    request.command = std::move(cmd);
    request.payload = std::move(payload);
    request.window_label = "connections";
    request.reply = platform_fake::promise_reply(std::move(p));
    ASSERT_TRUE(handler->handle(request));
  };
  for (int i = 0; i < kEach; ++i) {
    send("create_chat", R"({"cid":"c"})");
    send("create_agent", R"({"name":"a","instructions":""})");
    send("create_provider", R"({"name":"p","config":{"apiKey":"k"},"models":[]})");
    send("create_widget", R"({"cid":"c","width":1,"height":1,"x":)" + std::to_string(i) +
                              R"(,"y":0,"config":["w","",0,{"type":"table","config":{}}]})");
    // Fires at i = 9, 19, 29 and 39, so 4 resets run among 160 creates.
    if (i % 10 == 9) send("delete_all_chats", R"({"cid":"c"})");
  }
  // Replies are gathered in a set per command, so a repeated id would merge two entries and the
  // size would fall below the number sent.
  std::map<std::string, std::set<std::string>> distinct;
  for (auto& [cmd, answer] : answers) {
    // get() blocks until that request is answered. Once the loop ends no write is in flight, so
    // the listings below see the final state.
    const std::string line = answer.get();
    ASSERT_EQ(line.rfind("ok ", 0), 0u) << cmd << ": " << line;
    distinct[cmd].insert(line);
  }
  for (const char* cmd : {"create_chat", "create_agent", "create_provider", "create_widget"})
    EXPECT_EQ(distinct[cmd].size(), std::size_t(kEach)) << cmd;
  EXPECT_EQ(distinct["delete_all_chats"].size(), 4u);
  const std::string agents = invoke("agent_list");
  EXPECT_EQ(std::count(agents.begin(), agents.end(), '{'), kEach);
  const std::string widgets = invoke("widget_list", R"({"cid":"c"})");
  EXPECT_EQ(std::count(widgets.begin(), widgets.end(), '{'), kEach * 4);  // item, config, options, table record
  const std::string providers = invoke("provider_list");
  // The 40 in this text is kEach: with ids counted from 1, the last provider written carries it.
  EXPECT_NE(providers.find(R"({"id":40,"name":"p","config":{"apiKey":"k"},"models":[]})"), std::string::npos);
  // Every reset leaves its fresh chat; the creates after the last one remain beside it.
  const std::string chats = invoke("chat_list", R"({"cid":"c"})");
  // Completion order is open, so the count is a range. If a reset runs last, only its own chat
  // remains; if all resets run before the creates, 1 + 40 = 41 remain.
  const auto listed = std::count(chats.begin(), chats.end(), '{');
  EXPECT_GE(listed, 1);
  EXPECT_LE(listed, kEach + 1);
}
