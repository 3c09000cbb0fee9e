// The store against real data.db files: a fresh one, one made by hand with
// the sqlite3 tool, row mappings over odd values, and the operations' edges.
#include <client_store/config_key.hpp>
#include <client_store/operations.hpp>
#include <connection_config/read.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>

#include "support/store_fixture.hpp"

using namespace velmorine;
using namespace velmorine::client_store;
using store_test::StoreFixture;

namespace {

// The path goes into the JSON text unescaped, so it must not hold quotes or backslashes.
connection_config::ConnectionConfig sqlite_config(const char* path) {
  return *connection_config::connection_config_from_json(std::string(R"({"type":"SQLite","options":{"path":")") + path +
                                                         R"(","readonly":false,"initial":null}})");
}

// StoreFixture has to be a base and not a member declared after client: bases are built first, so
// path is set when client opens it, and client is destroyed before the runtime and the directory.
struct Store : ::testing::Test, StoreFixture {
  Client client = *open_client_store(path);
};

}  // namespace

TEST(StoreOpen, FreshFileHasEveryTable) {
  StoreFixture f;
  ASSERT_TRUE(open_client_store(f.path));
  // The filter hides the indexes SQLite makes for primary keys. sqlite_sequence stays in the list;
  // SQLite creates that table itself once a table uses AUTOINCREMENT.
  EXPECT_EQ(f.exec("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex%' ORDER BY name"),
            "agent\nchat\nchat_idx\nconnection\ndashboard\nhistory\nprovider\nquery\nsqlite_sequence\nstorage\n");
}

TEST(StoreOpen, HandMadeFileKeepsRowsAndGainsMissingTables) {
  StoreFixture f;
  const std::string script =
      "CREATE TABLE connection (cid TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, config BLOB NOT NULL, sort INTEGER "
      "NOT NULL); CREATE TABLE query (qid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT NULL, name TEXT NOT NULL, content "
      "TEXT NOT NULL, created_at INTEGER NOT NULL); CREATE TABLE history (hid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT "
      "NULL, qid TEXT NOT NULL, content TEXT NOT NULL, error TEXT, created_at INTEGER NOT NULL); INSERT INTO query "
      "VALUES ('q1','c1','kept','SELECT 1',5);";
  // Needs the sqlite3 command-line tool on the path. The script stands in double quotes for the
  // shell, which lets the single quotes of the SQL through, so the script itself must hold no
  // double quotes.
  ASSERT_EQ(std::system(("sqlite3 '" + f.path + "' \"" + script + "\"").c_str()), 0);
  auto client = open_client_store(f.path);
  ASSERT_TRUE(client);
  // Three tables came with the file. Nine are the full set of a fresh store, sqlite_sequence
  // included; chat_idx is an index and is not counted.
  EXPECT_EQ(f.exec("SELECT count(*) FROM sqlite_master WHERE type='table'"), "9\n");
  auto list = f.run(list_queries(*client, "c1"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "kept");
  // A second opening changes nothing.
  const std::string before = f.exec("SELECT sql FROM sqlite_master ORDER BY name");
  ASSERT_TRUE(open_client_store(f.path));
  EXPECT_EQ(f.exec("SELECT sql FROM sqlite_master ORDER BY name"), before);
}

TEST(StoreOpen, UnopenableFileIsADatabaseError) {
  StoreFixture f;
  // SQLite can create a missing file but not a missing directory, so this path fails even where
  // the tests may write freely.
  auto r = open_client_store((f.dir.path() / "missing" / "data.db").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message().rfind("Local data database: ", 0), 0u);
}

TEST(StoreIds, UuidShape) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // The digit after the third dash may be any of four values, so one id would show little; twenty
  // give a wrong one a fair chance to appear.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(new_uuid_v4(), shape));
}

TEST_F(Store, ConnectionsListInSortOrderAndSkipUnreadableRows) {
  auto a = run(insert_connection(client, "a", sqlite_config("a.db")));
  // The same name twice is allowed; rows are told apart by their generated id alone.
  auto b = run(insert_connection(client, "a", sqlite_config("b.db")));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(exec("SELECT sort FROM connection ORDER BY sort"), "1\n2\n");
  // Two kinds of unreadable row: four bytes are too short to be a sealed value, while sixty zero
  // bytes are long enough but do not decrypt. Their places, 5 and 9, leave gaps on purpose.
  exec("INSERT INTO connection VALUES ('short','s',x'00112233',5); INSERT INTO connection VALUES ('z','z',zeroblob(60),9)");
  auto c = run(insert_connection(client, "c", sqlite_config("c.db")));
  // A new row goes one past the highest place in the table, 9 + 1 = 10, and the unreadable row
  // counts. Counting rows instead would give 5, ahead of an existing row.
  EXPECT_EQ(exec("SELECT sort FROM connection WHERE cid='" + *c + "'"), "10\n");
  auto list = run(list_connections(client));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].cid, *a);
  EXPECT_EQ((*list)[1].config, sqlite_config("b.db"));
  EXPECT_EQ((*list)[2].cid, *c);
  EXPECT_EQ(exec("SELECT count(*) FROM connection"), "5\n");  // the unreadable rows stay
}

// A config blob that does not decrypt is skipped, but a column of the wrong SQLite type is an
// error for the whole list. The message names the column and the type found.
TEST_F(Store, RowMappingFaultsFailTheListing) {
  struct Case {
    const char* plant;
    const char* text;
  } cases[] = {
      {"INSERT INTO connection VALUES ('x', x'00', x'', 1)",
       "Local data Deserialize: Deserialization failed for column: name error: invalid type: sequence, expected a "
       "string"},
      {"INSERT INTO connection VALUES ('x', 'n', 'text', 1)",
       "Local data Deserialize: Deserialization failed for column: config error: invalid type: string \"text\", "
       "expected a sequence"},
  };
  for (const auto& c : cases) {
    // Each planted row uses the same cid and must stand alone, or the insert would clash and the
    // previous fault would be reported again.
    exec("DELETE FROM connection");
    exec(c.plant);
    auto r = run(list_connections(client));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
  }
}

TEST_F(Store, HistoryRowMapping) {
  struct Case {
    const char* created_at;
    const char* text;  // empty: maps
  } cases[] = {
      {"1.5", "Deserialization failed for column: created_at error: invalid type: floating point `1.5`, expected i64"},
      {"'abc'", "Deserialization failed for column: created_at error: invalid type: string \"abc\", expected i64"},
      {"'12'", ""},
  };
  // An INTEGER column in SQLite converts the text '12' to the number 12 on insertion, while 1.5
  // stays a real and 'abc' stays text. That is why the quoted number maps and the other two fail.
  for (const auto& c : cases) {
    exec("DELETE FROM history");
    exec(std::string("INSERT INTO history VALUES ('h','c','q','x',NULL,") + c.created_at + ")");
    auto r = run(list_query_history(client, "q", 1, 10));
    if (*c.text == 0) {
      ASSERT_TRUE(r);
      EXPECT_EQ((*r)[0].created_at, 12);
      // The planted NULL comes back as an empty optional, not as an empty string.
      EXPECT_FALSE((*r)[0].error);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), std::string("Local data Deserialize: ") + c.text);
    }
  }
}

TEST_F(Store, HistoryPagingWithoutOverflow) {
  for (int t : {1000, 2000, 3000})
    exec("INSERT INTO history VALUES ('h" + std::to_string(t) + "','c','q','x',NULL," + std::to_string(t) + ")");
  // Joins the ids of one page in list order. A failed listing returns its message instead, so it
  // shows up as a mismatch in the comparisons below and is not mistaken for an empty page.
  auto ids = [&](std::int32_t page, std::int32_t limit) {
    std::string s;
    auto list = run(list_query_history(client, "q", page, limit));
    if (!list) return list.error().message();
    for (auto& h : *list) s += h.hid + " ";
    return s;
  };
  EXPECT_EQ(ids(1, 2), "h3000 h2000 ");
  // Newest first: page 2 with limit 2 skips (2 - 1) * 2 = 2 rows, h3000 and h2000, and leaves one.
  EXPECT_EQ(ids(2, 2), "h1000 ");
  EXPECT_EQ(ids(3, 2), "");
  // Page 0 gives an offset of (0 - 1) * 2 = -2. SQLite treats a negative offset as zero, so this
  // reads like page 1.
  EXPECT_EQ(ids(0, 2), "h3000 h2000 ");
  EXPECT_EQ(ids(1, 0), "");
  // A negative limit means no limit to SQLite, so the page holds every row.
  EXPECT_EQ(ids(1, -1), "h3000 h2000 h1000 ");
  // (page - 1) * limit far outside 32 bits: one far page, or none at all.
  EXPECT_EQ(ids(INT32_MAX, INT32_MAX), "");
  // A hugely negative page times a positive limit gives a negative offset, which counts as zero,
  // so all three rows fit on the page. Wrapped 32-bit arithmetic could land on some other offset.
  EXPECT_EQ(ids(INT32_MIN, INT32_MAX), "h3000 h2000 h1000 ");
  // Two negative factors give an offset of about 4.6e18, which still fits in 64 bits. The negative
  // limit lifts the cap, but the offset lies far past the last row.
  EXPECT_EQ(ids(INT32_MIN, INT32_MIN), "");
}

TEST_F(Store, DeleteQueryIsOneTransaction) {
  auto qid = *run(insert_query(client, "c", "n", "SELECT 1"));
  ASSERT_TRUE(run(insert_query_history(client, "c", qid, "SELECT 1", std::nullopt)));
  // A trigger that refuses the second statement: the history must survive.
  exec("CREATE TRIGGER no_delete BEFORE DELETE ON query BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The history rows go first and the query second, so when the trigger aborts the second
  // statement, the first has already done its work and has to be undone.
  auto r = run(delete_saved_query(client, qid));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Local data database: refused");
  EXPECT_EQ(exec("SELECT count(*) FROM history"), "1\n");
  exec("DROP TRIGGER no_delete");
  // The same call succeeds once the trigger is gone, which shows that the failed attempt left no
  // transaction open behind it.
  ASSERT_TRUE(run(delete_saved_query(client, qid)));
  EXPECT_EQ(exec("SELECT count(*) FROM history; SELECT count(*) FROM query"), "0\n0\n");
}

TEST_F(Store, DeleteConnectionRollsBackOnFailure) {
  // Storage holds one row for connection c and one with an empty cid. The trigger refuses deletes
  // from storage, so the failure strikes inside a delete that spans several tables.
  exec("INSERT INTO storage VALUES ('c','k','1'); INSERT INTO storage VALUES ('','k','1');"
       "INSERT INTO query VALUES ('q','c','n','x',1); INSERT INTO history VALUES ('h','c','q','x',NULL,1);"
       "CREATE TRIGGER no_delete BEFORE DELETE ON storage BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(run(delete_connection_rows(client, "c")));
  // Both counts must still be 1: whatever was deleted before the refusal has to come back with the
  // rollback.
  EXPECT_EQ(exec("SELECT count(*) FROM query; SELECT count(*) FROM history"), "1\n1\n");
  exec("DROP TRIGGER no_delete");
  ASSERT_TRUE(run(delete_connection_rows(client, "c")));
  // The blank first line is the storage row with the empty cid. It belongs to no connection and
  // must outlive the deletion of c.
  EXPECT_EQ(exec("SELECT cid FROM storage; SELECT count(*) FROM query"), "\n0\n");
}

TEST_F(Store, SortBindsIdsAsValues) {
  // The doubled quote is SQL escaping; the stored id has one quote followed by a DROP statement.
  // Pasted into a statement as text it could destroy the table, but bound as a value it is just an
  // odd id.
  exec("INSERT INTO connection VALUES ('a','a',x'',1); INSERT INTO connection VALUES ('b','b',x'',2);"
       "INSERT INTO connection VALUES ('c''; DROP TABLE connection; --','c',x'',3)");
  // Places count from 1 by position in the list, and the first mention of an id wins. Here b
  // stands at 1 and 3 and keeps 1, a gets 2, and the last id gets 4, so a repeat leaves a gap.
  ASSERT_TRUE(run(sort_connections(client, {"b", "a", "b", "c'; DROP TABLE connection; --"})));
  EXPECT_EQ(exec("SELECT cid, sort FROM connection ORDER BY sort"), "b|1\na|2\nc'; DROP TABLE connection; --|4\n");
  // An empty order is no statement at all: nothing moves, nothing fails.
  ASSERT_TRUE(run(sort_connections(client, {})));
  EXPECT_EQ(exec("SELECT cid, sort FROM connection ORDER BY sort"), "b|1\na|2\nc'; DROP TABLE connection; --|4\n");
}

TEST_F(Store, StorageValueOfAnotherTypeIsRefused) {
  exec("INSERT INTO storage VALUES ('c','k',x'7b7d')");
  // The read runs whether or not the row was accepted. If the CHECK refused it, the table is empty
  // and this result is not looked at.
  auto r = run(get_storage_value(client, "c", "k"));
  // The CHECK accepts a JSON blob on newer SQLite; when it did, the reader refuses it.
  if (exec("SELECT count(*) FROM storage") == "1\n") {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Local data database: Invalid column type Blob at index: 0, name: value");
  }
}

TEST_F(Store, ConcurrentCreatesGetDistinctPlaces) {
  // All inserts are started before any is joined, so they can overlap. If two of them took the
  // same highest place before either had stored its row, they would end up sharing a number.
  std::vector<runtime::Task<StoreResult<std::string>>> tasks;
  for (int i = 0; i < 40; ++i)
    tasks.push_back(runtime::spawn(rt.executor(), insert_connection(client, "n", sqlite_config("a.db"))));
  for (auto& t : tasks) ASSERT_TRUE(*t.join());
  // 40 distinct values between 1 and 40 leave room for neither a shared place nor a gap.
  EXPECT_EQ(exec("SELECT count(DISTINCT sort), min(sort), max(sort) FROM connection"), "40|1|40\n");
}

TEST_F(Store, UpdateReencryptsAndKeepsThePlace) {
  auto a = *run(insert_connection(client, "a", sqlite_config("a.db")));
  auto b = *run(insert_connection(client, "b", sqlite_config("b.db")));
  ASSERT_TRUE(run(update_connection(client, a, "a2", sqlite_config("a.db"))));
  // hex keeps the blob comparable as text; exec reads columns as C strings, so raw bytes would be
  // cut at the first zero.
  const std::string first = exec("SELECT hex(config) FROM connection WHERE cid='" + a + "'");
  // Repeats the update with identical values, so a change in the stored bytes can come only from
  // sealing again with a new nonce.
  ASSERT_TRUE(run(update_connection(client, a, "a2", sqlite_config("a.db"))));
  EXPECT_NE(exec("SELECT hex(config) FROM connection WHERE cid='" + a + "'"), first);
  // An unknown id counts as success and must not insert a row; the next check still finds two.
  ASSERT_TRUE(run(update_connection(client, "missing", "x", sqlite_config("x.db"))));
  EXPECT_EQ(exec("SELECT name, sort FROM connection ORDER BY sort"), "a2|1\nb|2\n");
  auto list = *run(list_connections(client));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].config, sqlite_config("a.db"));
  (void)b;
}

TEST(StoreKey, RowsUnderAnotherKeyAreLeftOut) {
  StoreFixture f;
  auto plain = *open_client_store(f.path);
  ASSERT_TRUE(f.run(insert_connection(plain, "default key", sqlite_config("a.db"))));
  StoreSettings other;
  // One flipped bit is enough to make this a different key. Both clients then work on the same
  // file, each with its own.
  other.config_key[5] ^= 0x20;
  auto keyed = *open_client_store(f.path, other);
  ASSERT_TRUE(f.run(insert_connection(keyed, "other key", sqlite_config("b.db"))));
  // Neither listing fails on the other client's row. Each leaves out what its key cannot open,
  // although both rows are in the table.
  auto seen_plain = *f.run(list_connections(plain));
  auto seen_keyed = *f.run(list_connections(keyed));
  ASSERT_EQ(seen_plain.size(), 1u);
  ASSERT_EQ(seen_keyed.size(), 1u);
  EXPECT_EQ(seen_plain[0].name, "default key");
  EXPECT_EQ(seen_keyed[0].name, "other key");
}

// Whatever stands at the key file's name, start-up gets an answer at once:
// a FIFO with no writer, a device behind a link, a folder or a huge file is
// refused without waiting or reading it all.
TEST(StoreKey, AKeyFileThatIsNoFileIsRefusedAtOnce) {
  velmorine::test_support::TempDir dir;
  const auto fifo = dir.path() / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and this one has none.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto device = dir.path() / "device";
  // /dev/zero never reaches an end, so reading it whole would not finish. The expected text names
  // the link, not its target.
  std::filesystem::create_symlink("/dev/zero", device);
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const auto huge = dir.path() / "huge";
  { std::ofstream(huge) << ""; }
  // Sets the length to 1 GiB without writing the content; the limit in the expected message is
  // 4096 bytes.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
  const struct {
    std::filesystem::path file;
    std::string text;
  } cases[] = {
      {fifo, "the store key " + fifo.string() + " is not a key file (not a regular file)"},
      {device, "the store key " + device.string() + " is not a key file (not a regular file)"},
      {folder, "the store key " + folder.string() + " is not a key file (Is a directory)"},
      {huge, "the store key " + huge.string() + " is not a key file (file is larger than 4096 bytes)"},
  };
  ::unsetenv(store_key_variable);
  for (const auto& c : cases) {
    // A wait in here would hang the test instead of failing it, as nothing sets a time limit.
    auto key = load_config_key(c.file);
    ASSERT_FALSE(key) << c.file;
    EXPECT_EQ(key.error().message(), "Local data IO: " + c.text);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "nothing was created in its place";
}

// Saving a connection that the current key cannot read would seal it anew
// under that key and lose it under its own: the update is refused and the
// row stays exactly as it was, still readable under its key.
TEST(StoreKey, AnUpdateNeverOverwritesARowSealedUnderAnotherKey) {
  StoreFixture f;
  auto plain = *open_client_store(f.path);
  auto cid = *f.run(insert_connection(plain, "default key", sqlite_config("a.db")));
  // Name, sealed bytes and place are captured together, so a partial update, such as a rename
  // without a new config, would show in the later comparison.
  const std::string stored = f.exec("SELECT name, hex(config), sort FROM connection");
  StoreSettings other;
  other.config_key[5] ^= 0x20;
  auto keyed = *open_client_store(f.path, other);
  auto refused = f.run(update_connection(keyed, cid, "renamed", sqlite_config("b.db")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Local data Crypto: Decrypt failed: this connection was saved under another store key and is left unchanged");
  EXPECT_EQ(f.exec("SELECT name, hex(config), sort FROM connection"), stored);
  auto seen = *f.run(list_connections(plain));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "default key");
  EXPECT_EQ(seen[0].config, sqlite_config("a.db"));
  // Under its own key the same update goes through; an unknown id still changes nothing.
  ASSERT_TRUE(f.run(update_connection(plain, cid, "renamed", sqlite_config("b.db"))));
  EXPECT_EQ((*f.run(list_connections(plain)))[0].name, "renamed");
  // With no such row there is nothing sealed under another key to protect, so even the client with
  // the wrong key gets success.
  ASSERT_TRUE(f.run(update_connection(keyed, "missing", "x", sqlite_config("x.db"))));
}

TEST_F(Store, QueryContentOfAnotherTypeIsADatabaseError) {
  // SQLite does not convert a blob on its way into a TEXT column, so the value is still a blob
  // when it is read back.
  exec("INSERT INTO query VALUES ('q','c','n',x'00',1)");
  auto r = run(select_query_content(client, "q"));
  ASSERT_FALSE(r);
  // A single-value read reports a database error with the column index, unlike the listings above,
  // where a type fault is a Deserialize error.
  EXPECT_EQ(r.error().message(), "Local data database: Invalid column type Blob at index: 0, name: content");
}
