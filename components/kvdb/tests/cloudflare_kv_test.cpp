// The Cloudflare Workers KV backend against a scripted stand-in of the REST
// API on loopback (no Cloudflare service runs here): the requests as they go
// out (paths, queries, bodies, the bearer header) and the replies' records,
// envelopes and error texts.
#include "support/run.hpp"

#include <kvdb/cloudflare_kv.hpp>
#include <kvdb/values_json.hpp>

#include <json/typed.hpp>
#include <test_support/peers.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <fstream>

using namespace velmorine;
using namespace velmorine::kvdb;
using kvdb::testing::run;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

namespace {

// Tests search error texts for this value, so it has to be a text that no ordinary message would
// contain.
constexpr std::string_view token = "cf-secret-token";

// The third field is the title of the namespace that the listing puts first.
connection_config::CloudflareKvConfig kv_config(bool readonly = false) {
  return {"acc-1", std::string(token), "prod", readonly};
}

// A scripted server with a backend pointed at it. The replies go out in script order, so the calls
// of a test must follow the order of its script.
struct Fake {
  explicit Fake(std::vector<ScriptedReply> script, bool readonly = false)
      : server(std::move(script)), backend(cloudflare_kv_backend(kv_config(readonly), server.base())) {}
  // The server is declared before the backend because members are initialised in this order and
  // the backend needs server.base(). On destruction the backend goes first.
  ScriptedHttpServer server;
  std::shared_ptr<KvBackend> backend;
};

ScriptedReply ok(std::string body) { return {200, {}, std::move(body)}; }

// Entries run from `from` upwards, so pages with adjoining ranges never repeat an id. The count in
// result_info is 1 whatever the page holds: a pager that took it for the number of entries would
// stop after the first page.
std::string namespaces_page(int from, int count) {
  std::string out = R"({"success":true,"result":[)";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    out += R"({"id":"id)" + std::to_string(from + i) + R"(","title":"t)" + std::to_string(from + i) + R"("})";
  }
  return out + R"(],"result_info":{"count":1}})";
}

// Folds success and failure into one string, so a single comparison covers both: a void success is
// "ok", a value is its JSON, and a failure is "error: " with the message.
template <class T>
std::string text_of(const Result<T, KvError>& r) {
  if (!r) return "error: " + r.error().message();
  if constexpr (std::is_void_v<T>) return "ok";
  else return json::to_json(*r);
}

// Goes through kv_input_from_value, so the tests cover that conversion as well. The text must be
// valid JSON, because the parse result is dereferenced directly.
KvSetInput input(std::string_view json_text) {
  auto v = json::parse(json_text);
  auto r = kv_input_from_value(*v);
  EXPECT_TRUE(r) << r.error().message();
  return std::move(*r);
}

// Pages of 100, 100 and 50 entries: the short third page ends the listing, so three requests yield
// 250 entries. The one titled "prod" moves to the front while the others keep their order, hence
// id2, id0, id1, id3.
TEST(CloudflareKv, NamespacesArePagedAndTheDefaultComesFirst) {
  std::string third = namespaces_page(200, 50);
  // "prod" is the title of the third entry of page 1.
  std::string first = namespaces_page(0, 100);
  // The quotes are part of the search, so "t2" is found and not the beginning of "t20". The four
  // characters replaced are the title and its quotes.
  first.replace(first.find("\"t2\""), 4, "\"prod\"");
  Fake f({ok(first), ok(namespaces_page(100, 100)), ok(third)});
  auto r = run(f.backend->namespaces());
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 250u);
  EXPECT_EQ((*r)[0].id, "id2");
  EXPECT_EQ((*r)[1].id, "id0");
  EXPECT_EQ((*r)[2].id, "id1");
  EXPECT_EQ((*r)[3].id, "id3");
  auto seen = f.server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/acc-1/storage/kv/namespaces?order=title&page=1&per_page=100");
  EXPECT_EQ(seen[2].target, "/client/v4/accounts/acc-1/storage/kv/namespaces?order=title&page=3&per_page=100");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer cf-secret-token");
  // A GET has no body, so it must not announce a content type.
  EXPECT_FALSE(seen[0].has_header("Content-Type"));
}

TEST(CloudflareKv, NamespaceFailures) {
  {
    // An empty list is an error, not an empty success.
    Fake f({ok(R"({"result":[]})")});
    EXPECT_EQ(text_of(run(f.backend->namespaces())), "error: Error: No namespaces found in Cloudflare KV");
  }
  {
    // The first page is full, so a second one is requested, and its failure fails the whole
    // listing. Of the two errors in the reply the last is shown, code 10000 and not code 1.
    Fake f({ok(namespaces_page(0, 100)),
            {403, {}, R"({"errors":[{"code":1,"message":"first"},{"code":10000,"message":"Authentication error"}]})"}});
    auto r = run(f.backend->namespaces());
    EXPECT_EQ(text_of(r), "error: Error: HTTP Status: 403 Forbidden, Code: 10000, Message: Authentication error");
    EXPECT_EQ(runtime::failure_cause_name(r.error().cause()), "Login");
  }
  {
    // An entry needs its id: without one the reply counts as undecodable, which is a protocol
    // failure even though the status is 200.
    Fake f({ok(R"({"result":[{"title":"no id"}]})")});
    auto r = run(f.backend->namespaces());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, KvErrorKind::Http);
    EXPECT_EQ(r.error().message().rfind("HTTP: kind=decode, cause=", 0), 0u) << r.error().message();
    EXPECT_EQ(runtime::failure_cause_name(r.error().cause()), "Protocol");
  }
  {
    // A missing title and a null title both come out as null. No entry is called "prod" here, and
    // the listing still succeeds in its given order.
    Fake f({ok(R"({"result":[{"id":"a"},{"id":"b","title":null}]})")});
    EXPECT_EQ(text_of(run(f.backend->namespaces())), R"([{"id":"a","title":null},{"id":"b","title":null}])");
  }
}

TEST(CloudflareKv, ReplyCheckTexts) {
  // The replies answer a delete. The third and fourth give the record as an array with its fields
  // by position, so [[...]] holds the error list just as {"errors":[...]} does. The code
  // 2147483648 is one more than a signed 32-bit integer holds, so it fails to decode, as does 1.5.
  // With status 200 the "success" field is not consulted: false still gives "ok".
  const std::pair<ScriptedReply, std::string_view> cases[] = {
      {{404, {}, R"({"errors":[{"code":10009,"message":"key not found"}]})"},
       "error: Error: HTTP Status: 404 Not Found, Code: 10009, Message: key not found"},
      {{400, {}, R"({"errors":[]})"}, "error: Error: HTTP Status: 400 Bad Request"},
      {{599, {}, R"([[]])"}, "error: Error: HTTP Status: 599 <unknown status code>"},
      {{429, {}, R"([[{"code":-5,"message":"slow down"}]])"},
       "error: Error: HTTP Status: 429 Too Many Requests, Code: -5, Message: slow down"},
      {{502, {{"Content-Type", "text/html"}}, "<html>bad gateway</html>"}, "HTTP: kind=decode"},
      {{404, {}, R"({"errors":[{"code":2147483648,"message":"m"}]})"}, "HTTP: kind=decode"},
      {{404, {}, R"({"errors":[{"code":1.5,"message":"m"}]})"}, "HTTP: kind=decode"},
      {{404, {}, R"({"errors":[{"code":1,"message":null}]})"}, "HTTP: kind=decode"},
      {{200, {}, "null"}, "HTTP: kind=decode"},
      {{200, {}, "5"}, "HTTP: kind=decode"},
      {{200, {}, "[1]"}, "HTTP: kind=decode"},
      {{200, {}, R"({"success":false,"errors":[{"code":1,"message":"ignored"}]})"}, "ok"},
      {{200, {}, "[]"}, "ok"},
  };
  for (const auto& [reply, want] : cases) {
    Fake f({reply});
    std::string got = text_of(run(f.backend->remove("ns", Key::string("k"))));
    // A decode failure is compared by its beginning alone, since its cause follows. Position 7 is
    // just after "error: ".
    if (want.rfind("HTTP:", 0) == 0) { EXPECT_EQ(got.find(want), 7u) << got; }
    else EXPECT_EQ(got, want);
    // Whatever the reply was, the token must not appear in the text.
    EXPECT_EQ(got.find(token), std::string::npos) << got;
  }
}

TEST(CloudflareKv, KeyPages) {
  // The four replies differ in their cursor: empty, "xyz", missing and null. The first two are
  // valid, and the empty one means that no page follows.
  Fake f({ok(R"({"result":[{"name":"a","expiration":5,"metadata":{"x":1}},{"name":"b"}],)"
             R"("result_info":{"count":2,"cursor":""}})"),
          ok(R"({"result":[],"result_info":{"cursor":"xyz"}})"), ok(R"({"result":[],"result_info":{"count":0}})"),
          ok(R"({"result":[{"name":"a"}],"result_info":{"cursor":null}})")});
  // The id "ns/1?#" must stay one path segment, so its "/", "?" and "#" are escaped; unescaped,
  // they would change the path or begin a query or fragment.
  EXPECT_EQ(text_of(run(f.backend->keys("ns/1?#", std::nullopt, 100, std::nullopt))),
            R"({"keys":[{"type":"string","value":"a"},{"type":"string","value":"b"}],"cursor":null})");
  // Query values use form encoding, unlike the path: in "a b&c" the space becomes "+" and the "&"
  // becomes %26.
  EXPECT_EQ(text_of(run(f.backend->keys("ns", Cursor(std::string("abc")), 100, std::string("a b&c")))),
            R"({"keys":[],"cursor":{"type":"string","value":"xyz"}})");
  // A reply without a cursor field is a decode failure, not the end of the list. The 22 characters
  // compared reach into the word "decode" and leave out the cause.
  EXPECT_EQ(text_of(run(f.backend->keys("ns", std::nullopt, 100, std::string()))).substr(0, 22),
            "error: HTTP: kind=deco");
  EXPECT_EQ(text_of(run(f.backend->keys("ns", std::nullopt, 10, std::nullopt))).substr(0, 22),
            "error: HTTP: kind=deco");
  // A numeric cursor does not fit this backend and is refused before sending, which is why four
  // requests are expected for five calls.
  EXPECT_EQ(text_of(run(f.backend->keys("ns", Cursor(std::uint64_t{3}), 10, std::nullopt))),
            "error: Error: 'Cursor' should be a 'String', NOTE: this error should not occur.");
  auto seen = f.server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns%2F1%3F%23/keys?limit=100");
  EXPECT_EQ(seen[1].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns/keys?limit=100&cursor=abc&prefix=a+b%26c");
  // An empty prefix is still sent as "prefix=", while the first call, with no prefix, leaves the
  // parameter out.
  EXPECT_EQ(seen[2].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns/keys?limit=100&prefix=");
}

TEST(CloudflareKv, Reads) {
  // One reply for each of the first six reads: a full entry, a null entry, another key's entry, a
  // negative expiration, a null value, and the record given as nested arrays.
  Fake f({ok(R"({"result":{"values":{"k\"q":{"value":"v","metadata":{"b":1,"a":{"d":2,"c":3}},"expiration":42}}}})"),
          ok(R"({"result":{"values":{"k":null}}})"), ok(R"({"result":{"values":{"other":{"value":"x"}}}})"),
          ok(R"({"result":{"values":{"k":{"value":"v","expiration":-1}}}})"),
          ok(R"({"result":{"values":{"k":{"value":null}}}})"), ok(R"([[{"k":["v",null,null]}]])")});
  // The metadata keys come back sorted at both levels, although the reply has "b" before "a" and
  // "d" before "c".
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::string("k\"q")))),
            R"({"value":{"type":"string","value":"v"},"cloudflare":{"expiration":42,)"
            R"("metadata":{"a":{"c":3,"d":2},"b":1}},"redis":null,"s3":null})");
  // A null entry means that the key does not exist. The next read gets a reply that lacks the key
  // altogether, which is a different error.
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::string("k")))), "error: Key does not exist");
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::string("k")))), "error: Error: Key not found in response");
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::string("k")))).substr(0, 22), "error: HTTP: kind=deco");
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::string("k")))).substr(0, 22), "error: HTTP: kind=deco");
  // Here the records are arrays with fields by position, and the result equals that of an object
  // with the same value and no expiration or metadata.
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::string("k")))),
            R"({"value":{"type":"string","value":"v"},"cloudflare":{"expiration":null,"metadata":null},)"
            R"("redis":null,"s3":null})");
  // This call and the two after it fail without a request, so the server sees six requests for
  // nine calls.
  EXPECT_EQ(text_of(run(f.backend->get("ns", Key::bytes("0x00")))),
            "error: Error: Data type mismatch, expected 'String' but received 'Bytes', NOTE: this error should not "
            "occur.");
  EXPECT_EQ(text_of(run(f.backend->get_content("ns", Key::string("k")))),
            "error: Error: 'get_content' is not supported by this database, NOTE: this error should not occur.");
  EXPECT_EQ(text_of(run(f.backend->download_content("ns", Key::string("k"), "/tmp/x"))),
            "error: Error: 'download_content' is not supported by this database, NOTE: this error should not occur.");
  auto seen = f.server.requests();
  ASSERT_EQ(seen.size(), 6u);
  // A read is a POST because the key travels in a JSON body; its quote is escaped there as JSON
  // and not for a URL.
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns/bulk/get");
  EXPECT_EQ(seen[0].body, R"({"keys":["k\"q"],"withMetadata":true})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
}

TEST(CloudflareKv, WritesAndDeletes) {
  test_support::TempDir dir;
  const std::string png = (dir.path() / "a.png").string();
  // The explicit length of 6 keeps the final zero byte, which a plain C string would lose.
  std::ofstream(png, std::ios::binary) << std::string("\x89PNG\xff\x00", 6);
  // Four different success bodies, among them an empty object and an empty array, must all count
  // as "ok" for a write.
  Fake f({ok("{}"), ok(R"({"result":{}})"), ok("[]"), ok("{}")});
  EXPECT_EQ(text_of(run(f.backend->set("ns", Key::string("k"), input(R"({"value":{"type":"generic","value":{"type":"string","value":"v"}}})")))), "ok");
  // Bytes travel as base64 with the flag set: 255 and 0 become "/wA=". The expiration and metadata
  // given here appear in the same record, with the metadata keys sorted.
  EXPECT_EQ(text_of(run(f.backend->set(
                "ns", Key::string("k"),
                input(R"({"value":{"type":"generic","value":{"type":"bytes","value":[255,0]}},)"
                      R"("cloudflare":{"expiration":1700000000,"metadata":{"b":1,"a":"x"}}})")))),
            "ok");
  // The six bytes of the file are sent as base64, "iVBOR/8A". The key goes into the JSON body, so
  // its "é" and "/" are not percent-encoded.
  EXPECT_EQ(text_of(run(f.backend->set("ns", Key::string("é/k"), input(R"({"value":{"type":"path","value":")" + png + R"("}})")))), "ok");
  EXPECT_EQ(text_of(run(f.backend->remove("ns", Key::string("a\\b\"")))), "ok");
  // Refused before anything is sent.
  EXPECT_EQ(text_of(run(f.backend->set("ns", Key::string("k"), input(R"({"value":{"type":"path","value":"/no/such/file"}})")))).substr(0, 15),
            "error: IO error");
  EXPECT_EQ(text_of(run(f.backend->set("ns", Key::bytes("0x00"),
                                       input(R"({"value":{"type":"generic","value":{"type":"redis","value":{"type":"string","value":"x"}}}})")))),
            "error: Error: Data type mismatch, expected 'String|Bytes' but received 'Redis Value', NOTE: this error "
            "should not occur.");
  auto seen = f.server.requests();
  // Six calls but four requests: the missing file and the Redis value were refused before anything
  // was sent.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns/bulk");
  EXPECT_EQ(seen[0].body, R"([{"key":"k","value":"v","base64":false,"expiration":null,"metadata":null}])");
  EXPECT_EQ(seen[1].body, R"([{"key":"k","value":"/wA=","base64":true,"expiration":1700000000,"metadata":{"a":"x","b":1}}])");
  EXPECT_EQ(seen[2].body, R"([{"key":"é/k","value":"iVBOR/8A","base64":true,"expiration":null,"metadata":null}])");
  EXPECT_EQ(seen[3].method, "POST");
  EXPECT_EQ(seen[3].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns/bulk/delete");
  EXPECT_EQ(seen[3].body, R"(["a\\b\""])");
}

// A value file is read whole into one body: only a regular file of at most
// the service's 25 MiB is read, and nothing is sent otherwise.
TEST(CloudflareKv, HostileValueFilesAreRefusedBeforeAnythingIsSent) {
  test_support::TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. Code that
  // simply opened the path would hang this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir.path() / "huge").string();
  std::ofstream(huge).close();
  // Resizing gives the file a length of 4 GiB without writing its content, far above the limit of
  // 25 * 1024 * 1024 = 26214400 bytes.
  std::filesystem::resize_file(huge, 1ull << 32);
  // The script is empty because no request is expected, which the last line confirms.
  Fake f({});
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "error: IO error: not a regular file"},
      {fifo, "error: IO error: not a regular file"},
      {huge, "error: IO error: file is larger than 26214400 bytes"},
      {dir.path().string(), "error: IO error: Is a directory"},
  };
  // The path is pasted into the JSON text as it is, so it must hold no quote or backslash.
  for (const auto& [path, text] : cases)
    EXPECT_EQ(text_of(run(f.backend->set("ns", Key::string("k"), input(R"({"value":{"type":"path","value":")" + path + R"("}})")))), text) << path;
  EXPECT_TRUE(f.server.requests().empty());
}

// A namespace id of dots alone would name another resource once the URL is
// read: it is refused, and nothing is sent.
TEST(CloudflareKv, DotNamespacesAreRefused) {
  Fake f({});
  for (const char* ns : {"..", "."}) {
    // The refusal quotes the URL with the dots percent-encoded. ns[1] is the terminating zero for
    // "." and a dot for "..", which selects the expected spelling.
    EXPECT_EQ(text_of(run(f.backend->set(ns, Key::string("k"), input(R"({"value":{"type":"generic","value":{"type":"string","value":"v"}}})")))),
              std::string("error: URL error: an id in the URL may not be '.' or '..': ") + f.server.base() + "/client/v4/accounts/acc-1/storage/kv/namespaces/" +
                  (ns[1] ? "%2E%2E" : "%2E") + "/bulk")
        << ns;
    // A read is refused in the same way as the write above; its text is compared up to the reason,
    // as the URL after it differs.
    EXPECT_EQ(text_of(run(f.backend->keys(ns, std::nullopt, 10, std::nullopt))).rfind("error: URL error: an id in the URL may not be", 0), 0u) << ns;
  }
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(CloudflareKv, ConsoleRunsOneOperation) {
  // A page of 1000 keys, user:0 to user:999, whose cursor says that more follow.
  std::string page = R"({"result":[)";
  for (int i = 0; i < 1000; ++i) page += std::string(i ? "," : "") + R"({"name":"user:)" + std::to_string(i) + R"("})";
  page += R"(],"result_info":{"cursor":"more"}})";
  Fake f({ok(page), ok(R"({"result":{"values":{"k":{"value":"v"}}}})"), ok("{}"), ok("{}")});
  // Runs one console line and returns its JSON output or its error. The second argument is the
  // read-only flag handed over with the command.
  auto out = [&](std::string line, bool ro = false) {
    auto r = run(f.backend->run_command("ns", std::move(line), ro));
    if (!r) return "error: " + r.error().message();
    std::string s;
    write_command_output(s, *r);
    return s;
  };
  // The first argument is the key prefix and the second a pattern: "99$" matches the ten keys from
  // user:99 to user:999 that end in 99. The closing "..." tells that the search did not reach the
  // end of the keys, and a single page is requested.
  EXPECT_EQ(out("search user: 99$"), R"({"type":"keys","value":["user:99","user:199","user:299","user:399","user:499","user:599","user:699","user:799","user:899","user:999","..."]})");
  EXPECT_EQ(out("get k"), R"({"type":"get","value":{"key":{"type":"string","value":"k"},"output":{"value":{"type":"string","value":"v"},"cloudflare":{"expiration":null,"metadata":null},"redis":null,"s3":null}}})");
  EXPECT_EQ(out("set k v"), R"({"type":"done"})");
  EXPECT_EQ(out("delete k"), R"({"type":"done"})");
  EXPECT_EQ(out("set k v", true), "error: Error: The current connection is 'Read-only' mode");
  EXPECT_EQ(out("delete k", true), "error: Error: The current connection is 'Read-only' mode");
  // The argument count is checked before the read-only flag, so an incomplete "set" reports its
  // arguments even on a read-only call.
  EXPECT_EQ(out("set k", true), "error: Wrong argument length, expected 2 or 3 but found 1");
  EXPECT_EQ(out("frobnicate"), "error: Unknown command: frobnicate");
  auto seen = f.server.requests();
  // Eight commands but four requests: the refused and the unknown ones never reach the server.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/acc-1/storage/kv/namespaces/ns/keys?limit=1000&prefix=user%3A");
  EXPECT_EQ(seen[2].body, R"([{"key":"k","value":"v","base64":false,"expiration":null,"metadata":null}])");
}

TEST(CloudflareKv, ReadOnlyConnectionsRefuseWritesInTheBackend) {
  // The scripted reply would let a write that got through succeed, and the checks below would then
  // fail.
  Fake f({ok("{}")}, /*readonly=*/true);
  EXPECT_EQ(text_of(run(f.backend->set("ns", Key::string("k"), input(R"({"value":{"type":"generic","value":{"type":"string","value":"v"}}})")))),
            "error: Error: The current connection is 'Read-only' mode");
  EXPECT_EQ(text_of(run(f.backend->remove("ns", Key::string("k")))),
            "error: Error: The current connection is 'Read-only' mode");
  // The page's flag cannot lift the stored one.
  auto r = run(f.backend->run_command("ns", "delete k", false));
  // The connection is stored as read-only while the command passes false, so either flag is enough
  // to refuse a write.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, KvErrorKind::ReadOnly);
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(CloudflareKv, TransportFailuresKeepTheTokenOut) {
  {
    auto c = kv_config();
    // A line break cannot stand in a header value, so the request already fails while it is built,
    // and the message must not quote the value that caused it.
    c.api_token = "line\nbreak";
    auto b = cloudflare_kv_backend(c, "http://127.0.0.1:1");
    auto r = run(b->namespaces());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().rfind("HTTP: kind=builder", 0), 0u) << r.error().message();
    // Searching for "line" finds even the part of the token before the break.
    EXPECT_EQ(r.error().message().find("line"), std::string::npos);
  }
  {
    // The test counts on nothing listening on port 1 of the loopback address, so the connection
    // fails and the cause is Network.
    auto b = cloudflare_kv_backend(kv_config(), "http://127.0.0.1:1");
    auto r = run(b->get("ns", Key::string("k")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().rfind("HTTP: kind=connect, cause=", 0), 0u) << r.error().message();
    EXPECT_EQ(r.error().message().find(token), std::string::npos);
    EXPECT_EQ(runtime::failure_cause_name(r.error().cause()), "Network");
  }
}

}  // namespace
