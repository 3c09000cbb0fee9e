/*
 * Checks how the console turns Redis replies into what it shows, along with the text conversions
 * around that. A wire string is parsed into a reply and converted to a ConsoleValue, which then
 * goes one of two ways: through display_form into the JSON answer, or through debug_text into an
 * indented dump. The remaining tests cover splitting a command line, the JSON of other outputs,
 * hex keys, the choice between text and base64, and guessing a content type from a file name.
 */
#include <kvdb/console.hpp>
#include <kvdb/encodings.hpp>
#include "media_types.hpp"

#include <resp/parser.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace velmorine;
using namespace velmorine::kvdb;

namespace {

// The parse result is dereferenced unchecked, so the wire must hold one complete, valid reply.
// Lengths count bytes: "$3" needs exactly three before the closing CRLF.
ConsoleValue from_wire(std::string_view wire) { return redis_value_to_text(*resp::parse_one(wire)); }

// Conversion to a display form can fail, and the error text is then returned in place of JSON. The
// debug member is left empty here, so the expected answers end with "debug":"".
std::string shown(std::string_view wire) {
  auto v = from_wire(wire);
  auto r = display_form(v);
  if (!r) return "error: " + r.error().message();
  CommandOutput out{CommandOutput::RedisResponse{std::move(*r), ""}};
  std::string json;
  write_command_output(json, out);
  return json;
}

TEST(ConsoleSplit, Rules) {
  using W = std::vector<std::string>;
  EXPECT_EQ(split_command_line(" \t\n "), W{});
  EXPECT_EQ(split_command_line("\"\""), W{});
  EXPECT_EQ(split_command_line("SET k \"a b\""), (W{"SET", "k", "a b"}));
  EXPECT_EQ(split_command_line("SET k a\\b"), (W{"SET", "k", "a\\b"}));
  EXPECT_EQ(split_command_line("SET k \\\"x\\\""), (W{"SET", "k", "\"x\""}));
  // Inside quotes a doubled quote is one literal quote and does not close the argument.
  EXPECT_EQ(split_command_line("SET k \"a\"\"b\""), (W{"SET", "k", "a\"b"}));
  EXPECT_EQ(split_command_line("SET k \"\""), (W{"SET", "k"}));
  EXPECT_EQ(split_command_line("say 'a b'"), (W{"say", "'a", "b'"}));
  // The line reads a\\"b c": the two backslashes before the quote become one, and the quote still
  // opens a quoted stretch, so the space does not split.
  EXPECT_EQ(split_command_line("a\\\\\"b c\""), (W{"a\\b c"}));
  // A quote left open runs to the end of the line and is no error.
  EXPECT_EQ(split_command_line("\"open quote"), (W{"open quote"}));
}

TEST(ConsoleValues, Conversion) {
  EXPECT_EQ(from_wire("+OK\r\n").kind, ConsoleValue::Kind::Ok);
  EXPECT_EQ(from_wire("+PONG\r\n").text, "PONG");
  // Neither byte can start a UTF-8 sequence, so each gets its own U+FFFD.
  EXPECT_EQ(from_wire("$2\r\n\xff\xfe\r\n").text, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(from_wire("$3\r\nab\x80\r\n").text, "ab\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // a cut sequence is one maximal subpart
  // Big numbers are kept as text, with leading zeros dropped and the sign preserved.
  EXPECT_EQ(from_wire("(-000123\r\n").text, "-123");
  EXPECT_EQ(from_wire("(0\r\n").text, "0");
  // The length 7 covers the "mkd:" prefix as well, which leaves three bytes of text.
  auto v = from_wire("=7\r\nmkd:# x\r\n");
  EXPECT_EQ(v.format, "mkd");
  EXPECT_EQ(v.text, "# x");
  // The first element of a push becomes its text; only what follows is stored in items, hence one
  // item from two elements.
  auto push = from_wire(">2\r\n$7\r\nmessage\r\n$1\r\nm\r\n");
  EXPECT_EQ(push.text, "message");
  ASSERT_EQ(push.items.size(), 1u);
  // The ERR code is reported as a kind, while other codes such as WRONGTYPE are quoted as they
  // came. Without words after the code, detail is None.
  EXPECT_EQ(from_wire("-ERR no\r\n").text, "Error: ServerError { kind: ResponseError, detail: Some(\"no\") }");
  EXPECT_EQ(from_wire("-WRONGTYPE\r\n").text, "Error: ServerError { code: \"WRONGTYPE\", detail: None }");
}

TEST(ConsoleValues, DisplayForms) {
  EXPECT_EQ(shown("_\r\n"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"(NIL)"},"debug":""}})~");
  EXPECT_EQ(shown(":-5\r\n"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"-5"},"debug":""}})~");
  EXPECT_EQ(shown(",1.0\r\n"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"1"},"debug":""}})~");
  // Doubles are written out in full digits here, without an exponent; debug_text does use one for
  // 1e16.
  EXPECT_EQ(shown(",1e21\r\n"),
            R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"1000000000000000000000"},"debug":""}})~");
  EXPECT_EQ(shown("*0\r\n"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"(EMPTY ARRAY)"},"debug":""}})~");
  EXPECT_EQ(shown("~0\r\n"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"(EMPTY SET)"},"debug":""}})~");
  EXPECT_EQ(shown("%0\r\n"), R"~({"type":"redisresponse","value":{"response":{"type":"string","value":"(EMPTY MAP)"},"debug":""}})~");
  // Nested arrays are flattened into one list, so the inner a and b end up beside "0".
  EXPECT_EQ(shown("*2\r\n$1\r\n0\r\n*2\r\n$1\r\na\r\n$1\r\nb\r\n"),
            R"~({"type":"redisresponse","value":{"response":{"type":"list","value":["0","a","b"]},"debug":""}})~");
  // An array as a map value is joined with newlines into one string. An empty one gives "", not
  // the "(EMPTY ARRAY)" of a top-level reply.
  EXPECT_EQ(shown("%2\r\n+k\r\n*2\r\n:1\r\n:2\r\n+e\r\n*0\r\n"),
            R"~({"type":"redisresponse","value":{"response":{"type":"map","value":[{"key":"k","value":"1\n2"},{"key":"e","value":""}]},"debug":""}})~");
  // Nil is shown as (NIL) only on its own; as a list element it makes the whole conversion fail.
  EXPECT_EQ(shown("*2\r\n$1\r\na\r\n_\r\n"), "error: Error: ERROR: Invalid subtype: \nNil");
  EXPECT_EQ(shown("=7\r\ntxt:a b\r\n"),
            R"~({"type":"redisresponse","value":{"response":{"type":"list","value":["txt","a b"]},"debug":""}})~");
  EXPECT_EQ(shown(">1\r\n+subscribe\r\n"),
            R"~({"type":"redisresponse","value":{"response":{"type":"list","value":["subscribe","(EMPTY PUSH)"]},"debug":""}})~");
  // The value that follows the attributes comes first, as a key with an empty value, and the
  // attributes come after it.
  EXPECT_EQ(shown("|0\r\n+v\r\n"),
            R"~({"type":"redisresponse","value":{"response":{"type":"map","value":[{"key":"v","value":""},{"key":"(EMPTY ATTRIBUTES)","value":""}]},"debug":""}})~");
}

// Each level indents by four spaces and each element ends in a comma, even the last. An empty list
// stays on one line, and a map entry is a parenthesised pair.
TEST(ConsoleValues, DebugText) {
  EXPECT_EQ(debug_text(from_wire("$3\r\nabc\r\n")), "String(\n    \"abc\",\n)");
  EXPECT_EQ(debug_text(from_wire(",1.0\r\n")), "Double(\n    1.0,\n)");
  EXPECT_EQ(debug_text(from_wire(",1e16\r\n")), "Double(\n    1e16,\n)");
  EXPECT_EQ(debug_text(from_wire("_\r\n")), "Nil");
  EXPECT_EQ(debug_text(from_wire("*0\r\n")), "List(\n    [],\n)");
  EXPECT_EQ(debug_text(from_wire("*1\r\n:1\r\n")), "List(\n    [\n        Int(\n            1,\n        ),\n    ],\n)");
  EXPECT_EQ(debug_text(from_wire("%1\r\n+k\r\n#t\r\n")),
            "Map(\n    [\n        (\n            String(\n                \"k\",\n            ),\n"
            "            Boolean(\n                true,\n            ),\n        ),\n    ],\n)");
  EXPECT_EQ(debug_text(from_wire("=5\r\ntxt:a\r\n")), "VerbatimString {\n    format: \"txt\",\n    text: \"a\",\n}");
  EXPECT_EQ(debug_text(from_wire("$2\r\n\t\"\r\n")), "String(\n    \"\\t\\\"\",\n)");
}

TEST(ConsoleOutput, OtherVariants) {
  std::string out;
  write_command_output(out, CommandOutput{CommandOutput::Done{}});
  EXPECT_EQ(out, R"~({"type":"done"})~");
  out.clear();
  write_command_output(out, CommandOutput{CommandOutput::Keys{{"a", "b"}}});
  EXPECT_EQ(out, R"~({"type":"keys","value":["a","b"]})~");
  out.clear();
  // Fields that are not set are written as null and not left out, so the reader finds all four
  // names.
  write_command_output(out, CommandOutput{CommandOutput::Get{Key::string("k"), KvInput{}}});
  EXPECT_EQ(out, R"~({"type":"get","value":{"key":{"type":"string","value":"k"},"output":{"value":null,"cloudflare":null,"redis":null,"s3":null}}})~");
}

TEST(Encodings, KeyToBytes) {
  EXPECT_EQ(*key_to_bytes(Key::string("")), "");
  EXPECT_EQ(*key_to_bytes(Key::string("0x41")), "0x41");
  // For a bytes key the first two characters are skipped without being compared, which is why
  // "zz41" also gives "A". The rest must be pairs of hex digits, and none at all gives an empty
  // key.
  EXPECT_EQ(*key_to_bytes(Key::bytes("0x")), "");
  EXPECT_EQ(*key_to_bytes(Key::bytes("0xABcd")), "\xAB\xCD");
  EXPECT_EQ(*key_to_bytes(Key::bytes("zz41")), "A");
  for (std::string bad : {"0x123", "0xg0", "0x 1", "", "0"}) {
    auto r = key_to_bytes(Key::bytes(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(),
              "Error: Data type mismatch, expected 'Hex Bytes' but received 'Invalid Hex String', NOTE: this error should not occur.");
  }
  // 0xC3 needs a continuation byte and 0x28 is not one, so the key is not UTF-8 and becomes
  // lower-case hex. Valid UTF-8 stays a string key, even when it looks like hex, as "0xabc" does
  // below.
  EXPECT_EQ(key_from_bytes("\xC3\x28").text(), "0xc328");
  EXPECT_TRUE(key_from_bytes("\xC3\x28").is_bytes());
  EXPECT_FALSE(key_from_bytes("0xabc").is_bytes());
}

TEST(Encodings, MimeTypesFileForm) {
  // The first field is the type and the others its extensions, split by tabs or repeated spaces.
  // Text after # is ignored, and a type without extensions adds no entry.
  std::istringstream text("# comment\n\ntext/a\tx  Y\n  \nimage/b y z # trailing\nlonely/type\n");
  auto t = read_mime_types(text);
  EXPECT_EQ(t, (MediaTypeTable{{"x", "text/a"}, {"y", "text/a"}, {"z", "image/b"}}));
}

TEST(Encodings, TextOrBase64AndMediaTypes) {
  EXPECT_EQ(bytes_to_text_or_base64("hello"), std::make_pair(std::string("hello"), false));
  // The flag is true when the text is base64. The bits of 0xFF, padded with zeros, split into 63
  // and 48, which are "/" and "w".
  EXPECT_EQ(bytes_to_text_or_base64("\xFF"), std::make_pair(std::string("/w=="), true));
  EXPECT_EQ(bytes_to_text_or_base64("\xC3"), std::make_pair(std::string("ww=="), true));
  // NUL and control bytes are valid UTF-8 and stay text. The explicit length is needed because the
  // literal would otherwise end at its first NUL.
  EXPECT_EQ(bytes_to_text_or_base64(std::string("\0\1\2", 3)), std::make_pair(std::string("\0\1\2", 3), false));
  EXPECT_EQ(bytes_to_text_or_base64(""), std::make_pair(std::string(""), false));
  auto path = [](std::string p) { return guess_content_type(InputValue(std::in_place_index<1>, std::move(p))); };
  EXPECT_EQ(path("report.JSON"), "application/json");
  // Only the last extension counts, so gz decides and not tar; letter case is ignored.
  EXPECT_EQ(path("backup.tar.gz"), "application/gzip");
  EXPECT_EQ(path("notes.md"), "text/markdown");
  // Our entries where the system's table says otherwise (application/xml,
  // text/vnd.trolltech.linguist, application/sql) or has none (parquet).
  EXPECT_EQ(path("a.xml"), "text/xml");
  EXPECT_EQ(path("a.ts"), "video/vnd.dlna.mpeg-tts");
  EXPECT_EQ(path("a.sql"), "application/x-sql");
  EXPECT_EQ(path("data.Parquet"), "application/vnd.apache.parquet");
  // Everything else from the system's table.
  EXPECT_EQ(path("photo.webp"), "image/webp");
  EXPECT_EQ(path("book.epub"), "application/epub+zip");
  EXPECT_EQ(path("song.FLAC"), "audio/flac");
  // A leading dot, a trailing dot or a dot in a directory name does not make an extension, so
  // these fall back to the generic type, as does an unknown extension.
  for (std::string p : {".bashrc", "noext", "ends.", "x.unknownext", "a/..", "old.d/readme"})
    EXPECT_EQ(path(p), "application/octet-stream") << p;
  EXPECT_EQ(guess_content_type(InputValue(std::in_place_index<0>, GenericValue(std::in_place_index<0>, "t"))), "text/plain");
  EXPECT_EQ(reply_status_text(403), "403");
  EXPECT_EQ(reply_status_text(std::nullopt), "None");
  // Installing again must also report success, so callers need not track whether it was done
  // before.
  EXPECT_TRUE(install_tls_crypto_provider());
  EXPECT_TRUE(install_tls_crypto_provider());
}

}  // namespace
