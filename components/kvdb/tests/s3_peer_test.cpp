// The S3 backend against s3rver on loopback (tests/peers/s3rver.sh): buckets, key pages with
// prefixes and continuation, objects written, read with their preview and
// headers, downloaded, deleted, the console, and the error texts.
#include "support/run.hpp"

#include <kvdb/s3.hpp>
#include <kvdb/values_json.hpp>

#include <json/typed.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace velmorine;
using namespace velmorine::kvdb;
using kvdb::testing::run;

namespace {

// Builds the configuration from the environment, with an empty string for a variable that is not
// set. The two switches are the ones the tests vary: asking the service for its buckets, and
// refusing writes.
connection_config::S3Config peer(bool list_all = false, bool readonly = false) {
  connection_config::S3Config c;
  c.access_key = test_support::env("VELMORINE_S3_ACCESS_KEY").value_or("");
  c.secret_key = test_support::env("VELMORINE_S3_SECRET_KEY").value_or("");
  c.endpoint = test_support::env("VELMORINE_S3_ENDPOINT").value_or("");
  c.region = test_support::env("VELMORINE_S3_REGION").value_or("");
  c.default_bucket = test_support::env("VELMORINE_S3_BUCKET").value_or("");
  c.list_all_buckets = list_all;
  c.readonly = readonly;
  return c;
}

// Creating the backend yields its result directly, without an operation to wait for. Wrong
// credentials therefore show up at the first request, not here.
std::shared_ptr<KvBackend> connect(connection_config::S3Config c) {
  auto b = s3_backend(std::move(c));
  EXPECT_TRUE(b) << b.error().message();
  return b ? *b : nullptr;
}

std::string bucket() { return test_support::env("VELMORINE_S3_BUCKET").value_or(""); }

// g++ 12 takes the moved-from temporary's variant destructor for a delete of
// the stack object (its false -Wfree-nonheap-object on std::variant).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
KvSetInput text_value(std::string text, std::optional<S3Data> s3 = std::nullopt) {
  // The text is given as a generic value, so it is stored as it stands and not taken for a file
  // path. The S3 attributes are optional, and without them the object gets no metadata.
  return KvSetInput{InputValue(GenericValue(std::move(text))), std::nullopt, std::nullopt, std::move(s3)};
}
#pragma GCC diagnostic pop

// Turns any result into one string, so success and failure can be compared in the same way. Errors
// become "error: " plus their message.
template <class T>
std::string text_of(const Result<T, KvError>& r) {
  if (!r) return "error: " + r.error().message();
  // The branches are chosen at compile time because they do not all compile for every type: a void
  // result has no value to dereference, and command output has a writer of its own.
  if constexpr (std::is_void_v<T>) {
    return "ok";
  } else if constexpr (std::is_same_v<T, CommandOutput>) {
    std::string out;
    write_command_output(out, *r);
    return out;
  } else {
    return json::to_json(*r);
  }
}

// Reads the file byte for byte. A missing file gives an empty string, the same as an empty file.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(S3Peer, Buckets) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  // Without list_all_buckets the answer is the configured default bucket alone, although the peer
  // has a second one.
  EXPECT_EQ(text_of(run(connect(peer())->namespaces())), R"([{"id":"velmorine-a","title":null}])");
  // With the switch on, the default bucket is moved to the front, so velmorine-b comes before
  // velmorine-a.
  auto c = peer(true);
  c.default_bucket = "velmorine-b";
  EXPECT_EQ(text_of(run(connect(c)->namespaces())),
            R"([{"id":"velmorine-b","title":null},{"id":"velmorine-a","title":null}])");
  // Names are compared with regard to case. This default matches no bucket, so nothing is moved
  // and no extra entry is added.
  c.default_bucket = "Velmorine-B";
  EXPECT_EQ(text_of(run(connect(c)->namespaces())),
            R"([{"id":"velmorine-a","title":null},{"id":"velmorine-b","title":null}])");
  // The peer's proxy checks every signature with AWS's own signer.
  auto bad = peer(true);
  bad.access_key = "NOT-A-KEY";
  auto r = run(connect(bad)->namespaces());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message().rfind("Error: Status: 403, Source: ", 0), 0u) << r.error().message();
  EXPECT_NE(r.error().message().find("InvalidAccessKeyId"), std::string::npos) << r.error().message();
  // Error texts may reach the user, so the secret must not appear in them.
  EXPECT_EQ(r.error().message().find(bad.secret_key), std::string::npos);
}

TEST(S3Peer, AWrongSecretIsRefused) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto wrong = peer(true);  // the bucket list is asked of the service
  wrong.secret_key = "not-the-secret";
  // One request reads and the other carries a body, so the signature is checked for both kinds.
  for (std::string r : {text_of(run(connect(wrong)->namespaces())),
                        text_of(run(connect(wrong)->set(bucket(), Key::string("any.txt"), text_value("x"))))}) {
    EXPECT_EQ(r.rfind("error: Error: Status: 403, Source: ", 0), 0u) << r;
    EXPECT_NE(r.find("SignatureDoesNotMatch"), std::string::npos) << r;
    EXPECT_EQ(r.find("not-the-secret"), std::string::npos) << r;
  }
}

TEST(S3Peer, AwkwardKeysAndMetadataOutsideAscii) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  // The map is compared as a whole after reading, so it covers encoding, splitting into several
  // words and decoding in one go.
  const std::map<std::string, std::string> metadata = {
      {"plain", "ascii only"},
      {"letters", "\xC3\xBC \xC3\x9F \xE2\x82\xAC"},
      // longer than one encoded-word holds, a character across the cut
      {"long", std::string(44, 'a') + "\xE2\x82\xAC and more text \xC3\xBC" + std::string(60, 'z')},
      {"looks-encoded", "=?UTF-8?Q?not_really?= but ascii text"},
  };
  // These keys hold characters that have a meaning of their own in a URL, such as ?, #, & and +,
  // and one already contains %25. An escape left out or applied twice would address another object
  // or break the signature.
  for (std::string key : {"a b/c.txt", "\xC3\xBC/\xC3\x9F\xE2\x82\xAC.txt", "q?x#y&z.txt", "semi;colon,comma:colon@at$.txt",
                          "plus+tilde~percent%25.txt"}) {
    // Only the content type and the metadata are supplied. The length and the raw headers are
    // filled in on reading.
    S3Data attrs{std::nullopt, std::string("text/plain"), metadata, {}};
    ASSERT_EQ(text_of(run(b->set(ns, Key::string(key), text_value("body of " + key, attrs)))), "ok") << key;
    auto got = run(b->get(ns, Key::string(key)));
    ASSERT_TRUE(got) << key << ": " << got.error().message();
    ASSERT_TRUE(got->value) << key;
    EXPECT_EQ(std::get<0>(*got->value), "body of " + key);
    // "looks-encoded" is not wholly encoded-words, so it reads back as sent.
    EXPECT_EQ(got->s3->metadata, metadata) << key;
    EXPECT_EQ(text_of(run(b->remove(ns, Key::string(key)))), "ok") << key;
    // After the removal the key must be gone. If the removal had gone to a differently escaped
    // name, the object would still be found here.
    EXPECT_EQ(text_of(run(b->get(ns, Key::string(key)))), "error: Key does not exist") << key;
  }
}

// Keys with "." and ".." segments go out exactly as signed: the verifier in
// front of s3rver checks each signature against the path as it arrives, and
// each key is an object of its own, apart from the key its segments would
// fold into. Every key is written before any is read back, so a client that
// folded two keys into one object reads the other key's value.
TEST(S3Peer, DotSegmentKeysGoOutAsSigned) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  // The list pairs each dotted key with the one it would fold into: dots/a/./b with dots/a/b,
  // dots/x/../y with dots/y, dots/z/.. with dots/, and dots/z/. with dots/z/. Names ending in a
  // slash are ordinary objects too.
  const std::vector<std::string> keys = {"dots/a/./b", "dots/a/b", "dots/x/../y", "dots/y",
                                         "dots/z/..", "dots/z/.", "dots/z/", "dots/"};
  for (const auto& key : keys)
    ASSERT_EQ(text_of(run(b->set(ns, Key::string(key), text_value("body of " + key, {})))), "ok") << key;
  for (const auto& key : keys) {
    auto got = run(b->get(ns, Key::string(key)));
    ASSERT_TRUE(got) << key << ": " << got.error().message();
    ASSERT_TRUE(got->value) << key;
    EXPECT_EQ(std::get<0>(*got->value), "body of " + key);
  }
  // The listing names each key as written (s3rver's own order aside).
  auto listed = run(b->keys(ns, std::nullopt, 100, std::string("dots/")));
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::string> names;
  for (const auto& k : listed->keys) names.push_back(k.text());
  std::sort(names.begin(), names.end());
  auto sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  for (const auto& key : keys) EXPECT_EQ(text_of(run(b->remove(ns, Key::string(key)))), "ok") << key;
}

TEST(S3Peer, UploadedFilesGetTheirMediaType) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  test_support::TempDir dir;
  // Each extension must lead to its registered media type, since the console command below has no
  // way to name one.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"table.parquet", "application/vnd.apache.parquet"},
      {"photo.webp", "image/webp"},
      {"module.wasm", "application/wasm"},
  };
  for (const auto& [name, type] : files) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << "content of " << name;
    // The path is quoted so that a space in the temporary directory's name does not split it into
    // two arguments.
    auto r = run(b->run_command(ns, "set types/" + name + " from \"" + path.string() + "\"", false));
    ASSERT_TRUE(r) << name << ": " << r.error().message();
    auto got = run(b->get(ns, Key::string("types/" + name)));
    ASSERT_TRUE(got) << name << ": " << got.error().message();
    EXPECT_EQ(got->s3->content_type, type) << name;
    EXPECT_EQ(text_of(run(b->remove(ns, Key::string("types/" + name)))), "ok");
  }
}

TEST(S3Peer, WriteReadDelete) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  S3Data attrs{std::nullopt, std::string("text/markdown"), {{"owner", "me"}}, {}};
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("docs/read me.md"), text_value("héllo", attrs)))), "ok");
  auto got = run(b->get(ns, Key::string("docs/read me.md")));
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->value);
  EXPECT_EQ(std::get<0>(*got->value), "héllo");
  ASSERT_TRUE(got->s3);
  // The length counts bytes, not characters: the é takes two in UTF-8, so five characters make 6.
  EXPECT_EQ(got->s3->content_length, 6);
  EXPECT_EQ(got->s3->content_type, "text/markdown");
  EXPECT_EQ(got->s3->metadata, (std::map<std::string, std::string>{{"owner", "me"}}));
  // The raw map has the same 36 names for every object. A header the service did not send is
  // present with an empty value, as version_id shows below, so looking a name up does not fail.
  EXPECT_EQ(got->s3->raw.size(), 36u);
  EXPECT_EQ(got->s3->raw.at("content_length"), "6");
  ASSERT_TRUE(got->s3->raw.at("last_modified"));
  // The time changes with each run, so just the length of its text is checked.
  EXPECT_EQ(got->s3->raw.at("last_modified")->size(), 20u) << *got->s3->raw.at("last_modified");
  EXPECT_FALSE(got->s3->raw.at("version_id"));
  EXPECT_EQ(text_of(run(b->get_content(ns, Key::string("docs/read me.md")))), R"({"type":"string","value":"héllo"})");

  // The byte 0xff cannot occur in UTF-8, so the content must come back as bytes and not as text.
  // The zero in the middle shows that the value does not end there.
  KvSetInput bytes{InputValue(GenericValue(std::vector<std::uint8_t>{0xff, 0x00, 0x41})), std::nullopt, std::nullopt,
                   std::nullopt};
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("bin"), std::move(bytes)))), "ok");
  EXPECT_EQ(text_of(run(b->get_content(ns, Key::string("bin")))), R"({"type":"bytes","value":[255,0,65]})");
  auto bin = run(b->get(ns, Key::string("bin")));
  ASSERT_TRUE(bin && bin->value);
  // Alternative 1 of the generic value is bytes, so the preview makes the same choice as the full
  // content.
  EXPECT_EQ(bin->value->index(), 1u);
  EXPECT_TRUE(bin->s3->metadata.empty());

  // An object of zero bytes is a real value and reads as an empty string, not as a missing key.
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("empty"), text_value("")))), "ok");
  EXPECT_EQ(text_of(run(b->get_content(ns, Key::string("empty")))), R"({"type":"string","value":""})");

  EXPECT_EQ(text_of(run(b->remove(ns, Key::string("bin")))), "ok");
  EXPECT_EQ(text_of(run(b->get(ns, Key::string("bin")))), "error: Key does not exist");
  EXPECT_EQ(text_of(run(b->remove(ns, Key::string("bin")))), "ok");  // S3 answers success for a missing key
  // A missing bucket is reported with the service's status and code, unlike a missing key, which
  // has its own short message.
  auto missing = run(b->get("no-such-bucket", Key::string("x")));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message().rfind("Error: Status: 404, Source: ", 0), 0u) << missing.error().message();
  EXPECT_NE(missing.error().message().find("NoSuchBucket"), std::string::npos);
  // S3 keys are text, so a key given as bytes is refused even though 0x00 is well-formed hex.
  EXPECT_EQ(text_of(run(b->get(ns, Key::bytes("0x00")))),
            "error: Error: Data type mismatch, expected 'String' but received 'Bytes', NOTE: this error should not "
            "occur.");
}

TEST(S3Peer, PreviewLimit) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  // The two objects differ by one byte around 524288, which is 512 KiB. The first still gets a
  // preview and the second does not, so the limit itself is already too large.
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("p/below"), text_value(std::string(524287, 'a'))))), "ok");
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("p/at"), text_value(std::string(524288, 'a'))))), "ok");
  auto below = run(b->get(ns, Key::string("p/below")));
  ASSERT_TRUE(below);
  ASSERT_TRUE(below->value);
  EXPECT_EQ(std::get<0>(*below->value).size(), 524287u);
  auto at = run(b->get(ns, Key::string("p/at")));
  ASSERT_TRUE(at);
  // An empty value means that the preview was left out, not that the object is empty. The length
  // and the headers are still reported.
  EXPECT_FALSE(at->value);
  EXPECT_EQ(at->s3->content_length, 524288);
  EXPECT_EQ(at->s3->raw.size(), 36u);
  // The whole content still comes through get_content.
  auto content = run(b->get_content(ns, Key::string("p/at")));
  ASSERT_TRUE(content);
  EXPECT_EQ(std::get<0>(*content).size(), 524288u);
}

TEST(S3Peer, KeyPagesWithPrefixAndContinuation) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  // A second bucket is used so that objects from the other tests do not mix with these pages.
  const std::string ns = test_support::env("VELMORINE_S3_OTHER_BUCKET").value_or("");
  // With a page size of 100, 105 keys give one full page and a second one of 5.
  for (int i = 0; i < 105; ++i) {
    char name[32];
    // The number is padded to three digits because S3 lists keys in text order. Without the zeros
    // page/10 would come before page/2, and the first and last keys checked below would be others.
    std::snprintf(name, sizeof name, "page/%03d", i);
    ASSERT_EQ(text_of(run(b->set(ns, Key::string(name), text_value("x")))), "ok");
  }
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("other/1"), text_value("x")))), "ok");
  auto first = run(b->keys(ns, std::nullopt, 100, std::string("page/")));
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(first->keys.size(), 100u);
  EXPECT_EQ(first->keys[0].text(), "page/000");
  ASSERT_TRUE(first->cursor);
  // The prefix is passed again along with the cursor. The missing cursor in this reply marks the
  // end of the listing.
  auto second = run(b->keys(ns, first->cursor, 100, std::string("page/")));
  ASSERT_TRUE(second) << second.error().message();
  ASSERT_EQ(second->keys.size(), 5u);
  EXPECT_EQ(second->keys[4].text(), "page/104");
  EXPECT_FALSE(second->cursor);
  EXPECT_EQ(text_of(run(b->keys(ns, std::nullopt, 100, std::string("other/")))),
            R"({"keys":[{"type":"string","value":"other/1"}],"cursor":null})");
  EXPECT_EQ(text_of(run(b->keys(ns, std::nullopt, 100, std::string("nothing/")))), R"({"keys":[],"cursor":null})");
  // The S3 backend continues from a token, which is a string. The numeric form belongs to Redis
  // and is refused even when it is zero.
  EXPECT_EQ(text_of(run(b->keys(ns, Cursor(std::uint64_t{0}), 100, std::nullopt))),
            "error: Error: 'Cursor' should be a 'String', NOTE: this error should not occur.");
}

TEST(S3Peer, DownloadsReplaceTheFileOnlyWhenWhole) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  std::string big(3u << 20, '\0');
  // The second term shifts the pattern by one for each block of 4096 bytes, so neighbouring blocks
  // differ, and a lost, repeated or swapped one shows up when the content is compared.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  test_support::TempDir dir;
  const auto source = dir.path() / "upload.bin";
  std::ofstream(source, std::ios::binary) << big;
  // The path alternative makes the backend read the upload from the file.
  KvSetInput from_file{InputValue(std::in_place_index<1>, source.string()), std::nullopt, std::nullopt, std::nullopt};
  ASSERT_EQ(text_of(run(b->set(ns, Key::string("big.bin"), std::move(from_file)))), "ok");

  const auto target = dir.path() / "big.bin";
  // The old content stands in for a file the user already has. It must survive the failed download
  // and be replaced completely by the successful one.
  std::ofstream(target) << "old";
  EXPECT_EQ(text_of(run(b->download_content(ns, Key::string("missing"), target.string()))),
            "error: Key does not exist");
  EXPECT_EQ(file_text(target), "old");
  EXPECT_EQ(text_of(run(b->download_content(ns, Key::string("big.bin"), target.string()))), "ok");
  EXPECT_EQ(file_text(target), big);
  // Only the owner may read and write the result, whatever permissions the replaced file had.
  EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()), 0600u);  // the user's data
  // The two entries are upload.bin and big.bin, so a temporary file left in the directory would
  // make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // no partial file left

  // Missing parent directories are not created. This and the next failure are local, so they are
  // told apart by the error kind and not by a message from the service.
  auto nowhere = run(b->download_content(ns, Key::string("big.bin"), (dir.path() / "no/such/dir/f").string()));
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().kind, KvErrorKind::Io);
  auto onto_dir = run(b->download_content(ns, Key::string("big.bin"), dir.path().string()));
  ASSERT_FALSE(onto_dir);
  EXPECT_EQ(onto_dir.error().kind, KvErrorKind::Io);
  // Still two entries, so neither failed download left anything behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // Both the file and the key are bad here. The error names the file, which pins that the value is
  // read before the key is checked.
  KvSetInput gone{InputValue(std::in_place_index<1>, (dir.path() / "gone").string()), std::nullopt, std::nullopt,
                  std::nullopt};
  EXPECT_EQ(text_of(run(b->set(ns, Key::bytes("0x00"), std::move(gone)))), "error: Error: Read file failed: IO error");
}

TEST(S3Peer, Console) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  auto b = connect(peer());
  const std::string ns = bucket();
  test_support::TempDir dir;
  const auto png = dir.path() / "cat.png";
  // These six bytes are just the beginning of a PNG file. The media type expected below therefore
  // cannot depend on a complete image.
  std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n", 6);
  // Runs a line in the test bucket and returns its output or error as text. The second argument is
  // the read-only flag sent with the command, off unless given.
  auto out = [&](std::string line, bool ro = false) {
    auto r = run(b->run_command(ns, std::move(line), ro));
    if (!r) return "error: " + r.error().message();
    std::string s;
    write_command_output(s, *r);
    return s;
  };
  EXPECT_EQ(out("set console/a.md \"some text\""), R"({"type":"done"})");
  EXPECT_EQ(out("set console/cat from \"" + png.string() + "\""), R"({"type":"done"})");
  EXPECT_EQ(out("search console/"), R"({"type":"keys","value":["console/a.md","console/cat"]})");
  // The second argument is a regular expression applied to the keys under the prefix. The doubled
  // backslash is C++ spelling, so the console receives \.md$ and console/cat drops out.
  EXPECT_EQ(out("search console/ \\.md$"), R"({"type":"keys","value":["console/a.md"]})");
  auto md = run(b->get(ns, Key::string("console/a.md")));
  ASSERT_TRUE(md);
  // A value typed on the command line is stored as plain text, whatever the key's extension.
  EXPECT_EQ(md->s3->content_type, "text/plain");
  auto cat = run(b->get(ns, Key::string("console/cat")));
  ASSERT_TRUE(cat);
  // The key has no extension, so the type can only have come from the name of the source file,
  // cat.png.
  EXPECT_EQ(cat->s3->content_type, "image/png");
  std::string got = out("get console/a.md");
  // Just the start of the output is compared, because later headers such as the time of writing
  // change with each run.
  EXPECT_EQ(got.rfind(R"({"type":"get","value":{"key":{"type":"string","value":"console/a.md"},"output":{"value":{"type":"string","value":"some text"},"cloudflare":null,"redis":null,"s3":{"content_length":9,"content_type":"text/plain",)", 0), 0u) << got;
  EXPECT_EQ(out("delete console/cat", true), "error: Error: The current connection is 'Read-only' mode");
  // The number of arguments is checked before the flag, so a malformed line reports its own
  // mistake even when writing is not allowed.
  EXPECT_EQ(out("delete", true), "error: Wrong argument length, expected 1 but found 0");
  EXPECT_EQ(out("delete console/cat"), R"({"type":"done"})");
  EXPECT_EQ(out("get console/cat"), "error: Key does not exist");
}

TEST(S3Peer, ReadOnlyConnectionsRefuseWritesInTheBackend) {
  VELMORINE_PEER("VELMORINE_S3_ENDPOINT");
  // The setting is made in the configuration, and the command below passes false. The refusal must
  // therefore come from the connection and not from the caller's flag.
  auto b = connect(peer(false, true));
  const std::string ns = bucket();
  EXPECT_EQ(text_of(run(b->set(ns, Key::string("ro"), text_value("x")))),
            "error: Error: The current connection is 'Read-only' mode");
  EXPECT_EQ(text_of(run(b->remove(ns, Key::string("ro")))), "error: Error: The current connection is 'Read-only' mode");
  EXPECT_EQ(text_of(run(b->run_command(ns, "set ro x", false))),
            "error: Error: The current connection is 'Read-only' mode");
  // Reading is still allowed, and the missing key shows that none of the refused writes reached
  // the bucket.
  EXPECT_EQ(text_of(run(b->get(ns, Key::string("ro")))), "error: Key does not exist");
}

}  // namespace
