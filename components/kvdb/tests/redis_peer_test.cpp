// The Redis backend against the real peer: every value type written and read
// back, key pages, the console, deletion and the read-only refusals.
#include "support/run.hpp"

#include <kvdb/redis.hpp>
#include <kvdb/values_json.hpp>

#include <json/text_reader.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

using namespace velmorine;
using namespace velmorine::kvdb;
using kvdb::testing::peer_cert_file;
using kvdb::testing::peer_config;
using kvdb::testing::run;

namespace {

// Waits for the asynchronous connect to finish and unwraps it. A failure is recorded without
// ending the test, and the caller gets a null pointer, which is why callers check the result with
// ASSERT_TRUE before using it.
std::shared_ptr<KvBackend> connect(connection_config::RedisConfig c = peer_config()) {
  auto b = run(redis_connect(std::move(c)));
  EXPECT_TRUE(b) << b.error().message();
  return b ? *b : nullptr;
}

// Runs one console line in the given database and returns the whole output as JSON. A failure
// becomes "error: " plus its message, so one string comparison covers both outcomes. The trailing
// false is the read-only flag that accompanies a command.
std::string console(KvBackend& b, std::string ns, std::string line) {
  auto r = run(b.run_command(std::move(ns), std::move(line), false));
  if (!r) return "error: " + r.error().message();
  std::string out;
  write_command_output(out, *r);
  return out;
}

// Like console, but keeps just the response part, so expectations need not repeat the debug text.
// Output that is not a Redis response gives "done", and errors keep the "error: " form.
std::string response(KvBackend& b, std::string ns, std::string line) {
  auto r = run(b.run_command(std::move(ns), std::move(line), false));
  if (!r) return "error: " + r.error().message();
  auto* rr = std::get_if<CommandOutput::RedisResponse>(&r->value);
  if (!rr) return "done";
  std::string out;
  // The response is written again with an empty debug text, which leaves nothing behind the
  // response but a short fixed tail.
  CommandOutput shown{CommandOutput::RedisResponse{rr->response, ""}};
  write_command_output(out, shown);
  // only the response object
  auto at = out.find("\"response\":");
  // The marker "response": is 11 characters long, so the cut starts right behind it and ends
  // before the last ,"debug". From {"response":{"type":"string","value":"1"},"debug":""} remains
  // {"type":"string","value":"1"}.
  return out.substr(at + 11, out.rfind(",\"debug\"") - at - 11);
}

// Wraps a bare value in the generic input envelope and decodes it with kv_input_from_value, so
// each write made through this helper exercises the JSON decoding as well as the backend.
KvSetInput input_of(std::string_view generic_json) {
  auto v = json::parse(std::string(R"~({"value":{"type":"generic","value":)~") + std::string(generic_json) + "}}");
  auto r = kv_input_from_value(*v);
  EXPECT_TRUE(r) << r.error().message();
  return std::move(*r);
}

// Returns the stored value in the JSON form that input_of accepts for Redis types, so what was
// written can be compared with what is read as plain text. The value is dereferenced, so a
// successful read must carry one.
std::string get_value(KvBackend& b, std::string ns, Key key) {
  auto r = run(b.get(std::move(ns), std::move(key)));
  if (!r) return "error: " + r.error().message();
  return json::to_json(*r->value);
}

TEST(RedisPeer, NamespacesAreTheServersDatabases) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  auto spaces = run(b->namespaces());
  ASSERT_TRUE(spaces);
  // The peer has to be set up with exactly four databases. Their ids are strings, counted from
  // zero, and Redis databases have no title.
  ASSERT_EQ(spaces->size(), 4u);
  EXPECT_EQ(json::to_json(*spaces), R"~([{"id":"0","title":null},{"id":"1","title":null},{"id":"2","title":null},{"id":"3","title":null}])~");
  // Alternative 1 of KvConfig holds the Redis configuration. The index names it outright instead
  // of leaving the choice to conversion.
  EXPECT_TRUE(run(kv_test(KvConfig(std::in_place_index<1>, peer_config()))));
}

TEST(RedisPeer, EveryValueTypeWrittenAndReadBack) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  // Each text is both the input and the expected output, so it must be spelled exactly as the
  // writer spells it, member order included. The list repeats "a" because lists keep duplicates,
  // the sorted set is given by rising score with "inf" last, the hash has an empty value, and the
  // stream's fields stand as b before a to show that they are not sorted.
  const std::string_view values[] = {
      R"~({"type":"redis","value":{"type":"string","value":"héllo \"x\""}})~",
      R"~({"type":"redis","value":{"type":"list","value":["a","b","a"]}})~",
      R"~({"type":"redis","value":{"type":"zset","value":[{"key":"m1","score":"1.5"},{"key":"m2","score":"inf"}]}})~",
      R"~({"type":"redis","value":{"type":"hash","value":[{"key":"f1","value":"v1"},{"key":"f2","value":""}]}})~",
      R"~({"type":"redis","value":{"type":"stream","value":[{"id":"1-1","fields":[{"key":"b","value":"2"},{"key":"a","value":"1"}]},{"id":"2-0","fields":[{"key":"z","value":"9"}]}]}})~",
  };
  int i = 0;
  for (auto v : values) {
    // The keys run from types:0 to types:4, so no value overwrites one of another type.
    Key key = Key::string("types:" + std::to_string(i++));
    ASSERT_TRUE(run(b->set("1", key, input_of(v)))) << v;
    EXPECT_EQ(get_value(*b, "1", key), v);
  }
  // a set comes back in the server's order: compare as sets
  Key set_key = Key::string("types:set");
  ASSERT_TRUE(run(b->set("1", set_key, input_of(R"~({"type":"redis","value":{"type":"set","value":["x","y"]}})~"))));
  auto got = run(b->get("1", set_key));
  ASSERT_TRUE(got);
  // The outer index picks the Redis alternative of the generic value, the inner one the set among
  // the Redis types. Reordering either variant changes what these indexes mean.
  const auto& members = std::get<2>(std::get<2>(*got->value));
  EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), (std::set<std::string>{"x", "y"}));
  EXPECT_EQ(got->redis->type, "set");
  // plain strings and bytes become Redis strings
  ASSERT_TRUE(run(b->set("1", Key::string("types:text"), input_of(R"~({"type":"string","value":"t"})~"))));
  EXPECT_EQ(get_value(*b, "1", Key::string("types:text")), R"~({"type":"redis","value":{"type":"string","value":"t"}})~");
  // a key that is not UTF-8 travels as hex
  ASSERT_TRUE(run(b->set("1", Key::bytes("0xff00"), input_of(R"~({"type":"bytes","value":[104,105]})~"))));
  EXPECT_EQ(get_value(*b, "1", Key::bytes("0xFF00")), R"~({"type":"redis","value":{"type":"string","value":"hi"}})~");
  // a string holding bytes that are not UTF-8 cannot be read as text
  ASSERT_TRUE(run(b->set("1", Key::string("types:binary"), input_of(R"~({"type":"bytes","value":[255]})~"))));
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // details that follow the prefix are left open.
  EXPECT_EQ(get_value(*b, "1", Key::string("types:binary")).rfind("error: Error: Incompatible type - ", 0), 0u);
  // a file's content
  test_support::TempDir dir;
  auto file = dir.path() / "v.txt";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the backend opens the file.
  std::ofstream(file) << "from file";
  // A value of type path stores the content of the named file, not the path itself.
  auto v = json::parse(R"~({"value":{"type":"path","value":")~" + file.string() + R"~("}})~");
  ASSERT_TRUE(run(b->set("1", Key::string("types:file"), *kv_input_from_value(*v))));
  EXPECT_EQ(get_value(*b, "1", Key::string("types:file")), R"~({"type":"redis","value":{"type":"string","value":"from file"}})~");
}

TEST(RedisPeer, RefusedWritesLeaveTheKeyAsItWas) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  Key key = Key::string("keep:list");
  // This list is what both refused writes below try to replace with another type.
  ASSERT_TRUE(run(b->set("2", key, input_of(R"~({"type":"redis","value":{"type":"list","value":["kept"]}})~"))));
  // stream ids must grow: the server refuses the second entry
  auto bad = run(b->set("2", key, input_of(R"~({"type":"redis","value":{"type":"stream","value":[{"id":"5-0","fields":[{"key":"a","value":"1"}]},{"id":"1-0","fields":[{"key":"a","value":"1"}]}]}})~")));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message().rfind("Error: Pipeline failure: [(Index 2, error: ResponseError: ", 0), 0u) << bad.error().message();
  // The score "abc" is not a number, so this write must fail too. Its error text is not pinned,
  // since what matters is the key afterwards.
  auto score = run(b->set("2", key, input_of(R"~({"type":"redis","value":{"type":"zset","value":[{"key":"m","score":"abc"}]}})~")));
  ASSERT_FALSE(score);
  EXPECT_EQ(get_value(*b, "2", key), R"~({"type":"redis","value":{"type":"list","value":["kept"]}})~");
  // The pattern covers every name beginning with keep:, so a half-written helper key left beside
  // the original under that prefix would appear in the list.
  EXPECT_EQ(response(*b, "2", "KEYS keep:*"), R"~({"type":"list","value":["keep:list"]})~");
}

// A value from a file: only a regular file of at most Redis's 512 MiB is
// read, so a device, a FIFO or a huge file fail at once and store nothing.
TEST(RedisPeer, HostileValueFilesAreRefusedAndStoreNothing) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  test_support::TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer turns up, and none ever does here. A
  // backend that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir.path() / "huge").string();
  std::ofstream(huge).close();
  // The file is grown to 4 GiB, eight times the limit of 536870912 bytes, without writing its
  // content. The ull suffix is needed because shifting a plain int by 32 bits is undefined.
  std::filesystem::resize_file(huge, 1ull << 32);
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "cannot read /dev/zero: not a regular file"},
      {fifo, "cannot read " + fifo + ": not a regular file"},
      {huge, "cannot read " + huge + ": file is larger than 536870912 bytes"},
  };
  for (const auto& [path, text] : cases) {
    // Alternative 1 of InputValue is a file path. Naming it by index keeps the string from being
    // taken as the value itself.
    KvSetInput input{InputValue(std::in_place_index<1>, path), std::nullopt, std::nullopt, std::nullopt};
    auto r = run((*b).set("2", Key::string("hostile:file"), std::move(input)));
    ASSERT_FALSE(r) << path;
    // The text may stand anywhere in the message, so wording added around it does not break the
    // test.
    EXPECT_NE(r.error().message().find(text), std::string::npos) << r.error().message();
  }
  // KEYS gives an empty array when nothing matches, and the console prints that as "(EMPTY
  // ARRAY)". All three cases used the same key, so one look is enough.
  EXPECT_EQ(response(*b, "2", "KEYS hostile:*"), R"~({"type":"string","value":"(EMPTY ARRAY)"})~");
}

TEST(RedisPeer, GetReportsTypeTtlAndMemory) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  // The expiry of 90 seconds is compared exactly below, so the read has to follow this write
  // without delay.
  ASSERT_EQ(console(*b, "0", "SET meta:k v EX 90"), R"~({"type":"done"})~");
  auto got = run(b->get("0", Key::string("meta:k")));
  ASSERT_TRUE(got);
  std::string json = json::to_json(*got);
  // The expected text stops before the number for memory_usage, which depends on the server.
  EXPECT_NE(json.find(R"~("cloudflare":null,"redis":{"ttl":90,"type":"string","memory_usage":)~"), std::string::npos) << json;
  EXPECT_NE(json.find(R"~("s3":null)~"), std::string::npos);
  // PERSIST answers 1 when it removed an expiry. The next read must then report no ttl at all, not
  // a zero.
  ASSERT_EQ(response(*b, "0", "PERSIST meta:k"), R"~({"type":"string","value":"1"})~");
  got = run(b->get("0", Key::string("meta:k")));
  EXPECT_FALSE(got->redis->ttl);
  EXPECT_GT(got->redis->memory_usage, 0u);
  auto missing = run(b->get("0", Key::string("meta:missing")));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Key does not exist");
  // The server has four databases, so 16 does not exist. The name is still sent, and the refusal
  // comes from the server as the error at index 0 of the pipeline.
  auto out_of_range = run(b->get("16", Key::string("k")));
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().message(),
            "Error: Pipeline failure: [(Index 0, error: ResponseError: DB index is out of range)]");
  // Content reads and downloads are part of the common backend interface, but Redis does not offer
  // them. Both must answer with an error for any key, here one that was never written in this
  // test.
  EXPECT_EQ(run(b->get_content("0", Key::string("k"))).error().message(),
            "Error: 'get_content' is not supported by this database, NOTE: this error should not occur.");
  EXPECT_EQ(run(b->download_content("0", Key::string("k"), "/tmp/x")).error().message(),
            "Error: 'download_content' is not supported by this database, NOTE: this error should not occur.");
}

TEST(RedisPeer, KeyPagesWithAPrefixPastOneHundredKeys) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  // One MSET writes 500 keys, 250 under each of two prefixes, so the filtered pass has as many
  // keys to leave out as to find.
  std::string mset = "MSET";
  for (int i = 0; i < 250; ++i) mset += " page:" + std::to_string(i) + " v other:" + std::to_string(i) + " v";
  // The peer's database 3 is shared with the other suites (the pages' key
  // list among them): leave it as it was found, whatever the test's outcome.
  std::string del = "DEL";
  for (int i = 0; i < 250; ++i) del += " page:" + std::to_string(i) + " other:" + std::to_string(i);
  // A failing ASSERT returns from the test at once, so the deletion sits in a destructor, which
  // runs on that path too. The object is declared after the backend and the command text it refers
  // to, and is therefore destroyed before them. It is also in place before the keys are written.
  struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
  } cleanup{[&] { (void)console(*b, "3", del); }};
  ASSERT_EQ(console(*b, "3", mset), R"~({"type":"done"})~");
  // The first pass filters by a pattern, the second lists the whole database.
  for (std::optional<std::string> search : {std::optional<std::string>("page:*"), std::optional<std::string>()}) {
    // A Redis scan may return the same key more than once, so keys are gathered in a set and
    // repeats do not spoil the counts.
    std::set<std::string> seen;
    std::optional<Cursor> cursor;
    int pages = 0;
    // The first request has no cursor, and an empty cursor in a reply marks the end, hence the
    // test at the bottom. The bound of 1000 pages keeps a cursor that never ends from looping
    // forever.
    do {
      auto page = run(b->keys("3", cursor, 100, search));
      ASSERT_TRUE(page) << page.error().message();
      for (const auto& k : page->keys) seen.insert(k.text());
      cursor = page->cursor;
      ++pages;
    } while (cursor && pages < 1000);
    std::size_t pagekeys = 0;
    // The comparison yields 0 or 1, so the sum is the number of keys that start with page:.
    for (const auto& k : seen) pagekeys += k.rfind("page:", 0) == 0;
    EXPECT_EQ(pagekeys, 250u);
    // With the pattern the set must hold the 250 matching keys and nothing else. Without it the
    // total is not fixed, because other suites may have keys in this database, so just the need
    // for more than two pages is checked.
    if (search) { EXPECT_EQ(seen.size(), 250u); }
    else EXPECT_GT(pages, 2);
  }
  // Alternative 1 of Cursor is a string, as the S3 backend uses. Redis continues from a number and
  // must refuse this one.
  auto wrong = run(b->keys("3", Cursor(std::in_place_index<1>, "x"), 100, std::nullopt));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "Error: 'Cursor' should be a 'Number', NOTE: this error should not occur.");
  ASSERT_TRUE(run(b->remove("3", Key::string("page:1"))));
  ASSERT_TRUE(run(b->remove("3", Key::string("page:1"))));  // gone already: still a success
  EXPECT_EQ(response(*b, "3", "EXISTS page:1"), R"~({"type":"string","value":"0"})~");
  // The text after 0x is not hexadecimal, so the key cannot be decoded and the removal fails
  // instead of counting as a missing key.
  EXPECT_FALSE(run(b->remove("3", Key::bytes("0xzz"))));
}

TEST(RedisPeer, ConsoleReplies) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  EXPECT_EQ(console(*b, "0", " \t "), "error: Empty Command");
  // A quoted empty word leaves no command name, so it is treated like a blank line.
  EXPECT_EQ(console(*b, "0", "\"\""), "error: Empty Command");
  // SELECT is refused in any letter case and even without an argument. The database is passed with
  // each call, so a console line must not switch it behind the caller's back.
  for (std::string line : {"select 1", "Select 2", "SELECT"})
    EXPECT_EQ(console(*b, "0", line),
              "error: Error: The 'SELECT' command has been disabled, please select directly from the database list.");
  // The quotes make "a b" one argument. Without them SET would receive b as an option.
  EXPECT_EQ(console(*b, "0", "set console:k \"a b\""), R"~({"type":"done"})~");
  // In these raw literals \n and \" are the JSON escapes themselves, not line breaks or bare
  // quotes.
  EXPECT_EQ(console(*b, "0", "get console:k"),
            R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"a b"},"debug":"String(\n    \"a b\",\n)"}})~");
  EXPECT_EQ(console(*b, "0", "GET console:none"),
            R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"(NIL)"},"debug":"Nil"}})~");
  // The server reports too few arguments, which pins that the quoted empty word is not sent. The
  // error index is 1 because selecting the database takes index 0, as the unknown database 99
  // shows below.
  EXPECT_EQ(console(*b, "0", "SET console:k \"\"").rfind(
                "error: Error: Pipeline failure: [(Index 1, error: ResponseError: wrong number of arguments", 0),
            0u);
  EXPECT_EQ(console(*b, "0", "NOSUCH").rfind("error: Error: Pipeline failure: [(Index 1, error: ResponseError: unknown command", 0), 0u);
  EXPECT_EQ(console(*b, "99", "PING"), "error: Error: Pipeline failure: [(Index 0, error: ResponseError: DB index is out of range)]");
  // Keys from an earlier run would change the counts expected next, for HSET and ZADD answer 1
  // just for a new member. The number deleted can be anything from 0 to 3, so the check stops at
  // the reply's type.
  ASSERT_EQ(response(*b, "0", "DEL console:m console:f console:z").rfind(R"~({"type":"string")~", 0), 0u);
  EXPECT_EQ(response(*b, "0", "HSET console:m f v"), R"~({"type":"string","value":"1"})~");
  EXPECT_EQ(response(*b, "0", "HGETALL console:m"), R"~({"type":"map","value":[{"key":"f","value":"v"}]})~");
  // An array reply with a missing element is reported as an error, while a single missing value,
  // as from GET above, is shown as "(NIL)".
  EXPECT_EQ(response(*b, "0", "MGET console:k console:none"), "error: Error: ERROR: Invalid subtype: \nNil");
  EXPECT_EQ(response(*b, "0", "SMEMBERS console:none"), R"~({"type":"string","value":"(EMPTY SET)"})~");
  EXPECT_EQ(response(*b, "0", "INCRBYFLOAT console:f 1.0"), R"~({"type":"string","value":"1"})~");
  EXPECT_EQ(response(*b, "0", "ZADD console:z 2.5 m"), R"~({"type":"string","value":"1"})~");
  EXPECT_EQ(response(*b, "0", "ZSCORE console:z m"), R"~({"type":"string","value":"2.5"})~");
  // a reply too large for the console fails clearly and the next line still works
  ASSERT_EQ(console(*b, "0", "SET console:big x"), R"~({"type":"done"})~");
  // Writing one byte at offset 17000000 makes Redis fill the gap with zero bytes, giving 17000001
  // bytes in all. That is just over the reply limit of 16777216 bytes, and no long command had to
  // be sent.
  EXPECT_EQ(response(*b, "0", "SETRANGE console:big 17000000 x"), R"~({"type":"string","value":"17000001"})~");
  EXPECT_EQ(console(*b, "0", "GET console:big"), "error: Error: Invalid reply from the server - Parse: Reply too large (more than 16777216 bytes in memory)");
  // The answer must belong to this command. Leftover bytes of the oversized reply would show up
  // here if they were taken for the next one.
  EXPECT_EQ(response(*b, "0", "STRLEN console:big"), R"~({"type":"string","value":"17000001"})~");
  EXPECT_EQ(response(*b, "0", "DEL console:big"), R"~({"type":"string","value":"1"})~");
}

TEST(RedisPeer, ReadOnlyConnectionsRefuseWrites) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto c = peer_config();
  c.readonly = true;
  auto b = connect(c);
  ASSERT_TRUE(b);
  const std::string refused = "error: Error: The current connection is 'Read-only' mode";
  // The lines mix letter cases and include EVAL with a script that writes nothing. A command is
  // judged by what it may do, not by what this call would do.
  for (std::string line : {"SET ro:k v", "del ro:k", "FLUSHALL", "EVAL \"return 1\" 0", "xadd s * a 1"})
    EXPECT_EQ(console(*b, "0", line), refused) << line;
  // the flag the page sends does not weaken it
  auto r = run(b->run_command("0", "SET ro:k v", false));
  ASSERT_FALSE(r);
  // These may succeed, return nothing or fail for another reason. The one thing ruled out is the
  // read-only refusal, and EVAL_RO passes because Redis itself forbids writes in it.
  for (std::string line : {"GET ro:k", "TTL ro:k", "CONFIG GET databases", "DBSIZE", "EVAL_RO \"return 1\" 0"})
    EXPECT_NE(console(*b, "0", line), refused) << line;
  // The direct calls are guarded like the console, so a write cannot get around the setting by
  // another route.
  EXPECT_EQ(run(b->set("0", Key::string("ro:k"), input_of(R"~({"type":"string","value":"x"})~"))).error().message(),
            "Error: The current connection is 'Read-only' mode");
  EXPECT_EQ(run(b->remove("0", Key::string("ro:k"))).error().message(), "Error: The current connection is 'Read-only' mode");
  // a connection not configured read-only writes even when the page says read-only
  auto w = connect();
  // In the Redis backend the connection's own setting decides and the argument changes nothing,
  // whereas the S3 backend also refuses a write when the argument is true.
  EXPECT_TRUE(run(w->run_command("0", "SET ro:k v", true)));
}

// A server whose ACL forbids COMMAND still gives a read-only connection,
// judged by the writing commands Redis has.
TEST(RedisPeer, ReadOnlyWithoutTheCommandTable) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto admin = connect();
  ASSERT_TRUE(admin);
  // ACL rules apply from left to right, so -command has to follow +@all, or the full grant would
  // restore it. Key and channel access are open, which leaves COMMAND as the sole thing denied.
  const std::string made = console(*admin, "0", "ACL SETUSER vm-nocommand on >nocommand-pw ~* &* +@all -command");
  ASSERT_EQ(made.rfind("error", 0), std::string::npos) << made;
  auto c = peer_config();
  c.username = "vm-nocommand";
  c.password = "nocommand-pw";
  c.readonly = true;
  auto b = connect(c);
  ASSERT_TRUE(b);
  // Confirms that the restriction is in force. Otherwise the checks below would also pass with the
  // command table at hand.
  EXPECT_NE(console(*b, "0", "COMMAND COUNT").find("has no permissions to run the 'command|count' command"), std::string::npos);
  // Lower case and a subcommand are included, because the names must be matched without regard to
  // case and by their first word.
  for (std::string line : {"SET ro:k v", "hset h a 1", "FLUSHDB", "xgroup create s g $"})
    EXPECT_EQ(console(*b, "0", line), "error: Error: The current connection is 'Read-only' mode") << line;
  EXPECT_EQ(response(*b, "0", "EXISTS ro:nothing"), R"~({"type":"string","value":"0"})~");
  // Users belong to the whole server, not to a database, so the account is removed again for the
  // other tests.
  response(*admin, "0", "ACL DELUSER vm-nocommand");
}

// Every connection the backend opens names itself, the per-database ones too.
TEST(RedisPeer, EveryConnectionCarriesTheClientName) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto b = connect();
  ASSERT_TRUE(b);
  // CLIENT GETNAME answers for the connection that carries it, so asking through two databases
  // checks the name on both.
  for (std::string ns : {"0", "3"})
    EXPECT_EQ(response(*b, ns, "CLIENT GETNAME"), R"~({"type":"string","value":"Velmorine"})~") << ns;
}

TEST(RedisPeer, TlsConnectionsCheckTheServer) {
  VELMORINE_PEER("VELMORINE_REDIS_TLS_PORT");
  auto c = peer_config();
  c.port = static_cast<std::uint16_t>(std::stoi(*test_support::env("VELMORINE_REDIS_TLS_PORT")));
  c.tls.enabled = true;
  // No authority is configured yet, so the peer's certificate cannot be traced to a trusted one
  // and the handshake must fail.
  auto untrusted = run(redis_connect(c));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().message().rfind("Error: TLS handshake failed - Io: ", 0), 0u) << untrusted.error().message();
  // The insecure setting accepts the same server without that check. It is switched off again
  // below, so that the configured authority alone decides whether the next connection succeeds.
  c.tls.insecure = true;
  EXPECT_TRUE(run(redis_connect(c)));
  c.tls.insecure = false;
  c.tls.config.ca = peer_cert_file("ca.crt");
  auto trusted = run(redis_connect(c));
  ASSERT_TRUE(trusted) << trusted.error().message();
  EXPECT_EQ(console(**trusted, "0", "PING"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"PONG"},"debug":"String(\n    \"PONG\",\n)"}})~");
  // A client certificate without its key is refused with a configuration error of its own, not as
  // a failed handshake. Adding the key makes the same configuration work.
  c.tls.config.cert = peer_cert_file("client.crt");
  auto half = run(redis_connect(c));
  ASSERT_FALSE(half);
  EXPECT_EQ(half.error().message(), "Error: TLS certificate and key must be provided at the same time");
  c.tls.config.key = peer_cert_file("client.key");
  EXPECT_TRUE(run(redis_connect(c)));
  // Text that holds no certificate must make the connection fail, not be ignored.
  c.tls.config.ca = "not a certificate";
  EXPECT_FALSE(run(redis_connect(c)));
}

TEST(RedisPeer, ConnectFailures) {
  auto c = peer_config();
  // Everything but the password stays valid, so the failure can be put down to authentication. The
  // server's WRONGPASS reply must survive in the message.
  c.password = "wrong";
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto bad = run(redis_connect(c));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message().rfind("Error: Authentication failed - AuthenticationFailed: WRONGPASS", 0), 0u) << bad.error().message();
}

// Through the OpenSSH peer: the console works over the tunnel's channel, and a
// key the SSH server refuses fails with the tunnel's text.
TEST(RedisPeer, ThroughTheSshTunnel) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  // Returns the content of a key file, since the configuration takes the key text and not a path.
  // A file that cannot be opened gives an empty string.
  auto key = [](const std::string& name) {
    std::ifstream in(test_support::env("VELMORINE_SSH_KEYS").value_or("") + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // Builds a Redis configuration that goes through the SSH peer. Just the key differs between the
  // two calls, so a different outcome comes from the key.
  auto proxied = [&](const std::string& name) {
    auto c = peer_config();
    c.host = "127.0.0.1";
    connection_config::SshProxyConfig ssh;
    ssh.host = "127.0.0.1";
    ssh.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_SSH_PORT").value_or("22")));
    ssh.user = test_support::env("VELMORINE_SSH_USER").value_or("");
    ssh.auth = connection_config::SshKeyAuth{key(name), std::nullopt};
    c.proxy = ssh;
    return c;
  };
  auto b = connect(proxied("ed25519"));
  ASSERT_TRUE(b);
  // ECHO returns its argument, which proves a full round trip through the tunnel.
  EXPECT_EQ(response(*b, "0", "ECHO tunnelled"), R"~({"type":"string","value":"tunnelled"})~");
  auto refused = run(redis_connect(proxied("denied")));
  ASSERT_FALSE(refused);
  // the tunnel's own text alone, not wrapped in the client's
  EXPECT_EQ(refused.error().message().rfind("SSH proxy error", 0), 0u) << refused.error().message();
}

}  // namespace
