// Golden PackedValue replies. The files under tests/data/packed/ are the
// contract with the page's reply decoder: the front end's own decoder tests
// read them too, with the decoded values listed in cases.json.
//
// VELMORINE_WRITE_GOLDEN=1 rewrites the files from the encoder; the examples
// spelled out in hex below pin them independently of the encoder.
#include <ipc/packed_value.hpp>
#include <runtime/hex.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>

using namespace velmorine;
using namespace velmorine::cell;
using Bytes8 = std::vector<std::uint8_t>;

namespace {

std::string data_dir() { return std::string(VELMORINE_TEST_DATA) + "/packed"; }

// Reads two digits to a byte and skips whatever is no hex digit, so spaces are free. hi holds the
// first digit of a pair, or -1 between pairs: for "16", 1 is kept and then 1 * 16 + 6 gives 22. A
// single digit left at the end is dropped.
Bytes8 hex(std::string_view h) {
  Bytes8 out;
  int hi = -1;
  for (char c : h) {
    int v = runtime::hex_value(c);
    if (v < 0) continue;
    if (hi < 0) { hi = v; } else { out.push_back(static_cast<std::uint8_t>(hi * 16 + v)); hi = -1; }
  }
  return out;
}

// Lets expected replies be written as a chain of hex and readable text, such as hex("0D 04") +
// "name". The text is appended as it is, without a header of its own.
Bytes8 operator+(Bytes8 a, std::string_view text) {
  a.insert(a.end(), text.begin(), text.end());
  return a;
}
Bytes8 operator+(Bytes8 a, const Bytes8& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A repeating alphabet rather than one letter, so that a shifted or missing byte shows up in the
// comparison. letters(255) ends in u, as 254 % 26 is 20.
std::string letters(std::size_t n) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// The smallest result that has something in every part; its bytes are written out by hand in
// ExamplesByteForByte, so a change here must be made there as well.
QueryOutput one_column_result() {
  QueryOutput out;
  out.columns.push_back({"id", "int4"});
  out.rows.push_back({CellValue{std::int32_t{7}}});
  out.rows_affected = 1;
  out.duration = 3;
  return out;
}

// The decoded value the page should see, in the manifest's JSON conventions:
// 8-byte integers {"$bigint": "<decimal>"}, byte strings {"$bytes": "<hex>"},
// non-finite floats {"$float": "NaN" | "Infinity" | "-Infinity"}, maps as
// objects (a repeated key keeps its last value).
std::string json_text(std::string_view s) {
  std::string out = "\"";
  // Read as unsigned so that the bytes of UTF-8 characters count as 128 and up and pass through
  // unchanged. As signed characters they could be negative and be taken for control characters.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
    else if (c < 0x20) { char b[8]; std::snprintf(b, sizeof b, "\\u%04x", c); out += b; }
    else out += static_cast<char>(c);
  }
  return out + "\"";
}

// JSON has no spelling for NaN or the infinities, so they become tagged objects. For the rest,
// to_chars gives the shortest text that reads back as the same double, which keeps the manifest
// stable; 64 characters are more than such a text needs.
std::string json_number(double d) {
  if (std::isnan(d)) return R"({"$float":"NaN"})";
  if (std::isinf(d)) return d > 0 ? R"({"$float":"Infinity"})" : R"({"$float":"-Infinity"})";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Builds the expected text from the cell itself and never looks at encoded bytes, so it can serve
// as a second opinion on the encoder. Arrays and maps recurse.
std::string expected_json(const CellValue& v) {
  switch (v.kind()) {
    case CellKind::Null: return "null";
    case CellKind::Bool: return *v.get_if<bool>() ? "true" : "false";
    case CellKind::I8: return std::to_string(*v.get_if<std::int8_t>());
    case CellKind::U8: return std::to_string(*v.get_if<std::uint8_t>());
    case CellKind::I16: return std::to_string(*v.get_if<std::int16_t>());
    case CellKind::U16: return std::to_string(*v.get_if<std::uint16_t>());
    case CellKind::I32: return std::to_string(*v.get_if<std::int32_t>());
    case CellKind::U32: return std::to_string(*v.get_if<std::uint32_t>());
    // Widened to double first, because a JavaScript number is a double: the float nearest 0.1 is
    // seen there as 0.10000000149011612.
    case CellKind::F32: return json_number(static_cast<double>(*v.get_if<float>()));
    // JavaScript numbers are exact only up to 2^53, so the 64-bit kinds are written as decimal
    // strings under a marker key, even when the value is small.
    case CellKind::I64: return R"({"$bigint":")" + std::to_string(*v.get_if<std::int64_t>()) + "\"}";
    case CellKind::U64: return R"({"$bigint":")" + std::to_string(*v.get_if<std::uint64_t>()) + "\"}";
    case CellKind::F64: return json_number(*v.get_if<double>());
    case CellKind::String: return json_text(*v.get_if<std::string>());
    case CellKind::Bytes: {
      return R"({"$bytes":")" + runtime::hex_encode(std::span(*v.get_if<cell::Bytes>())) + "\"}";
    }
    case CellKind::Array: {
      std::string out = "[";
      // out starts with the opening bracket, so a size above 1 means an element is already there
      // and a comma is due.
      for (const auto& e : *v.get_if<CellArray>()) out += (out.size() > 1 ? "," : "") + expected_json(e);
      return out + "]";
    }
    case CellKind::Map: {
      // Last value wins, at the key's first position (as a JS object keeps it).
      std::vector<std::pair<std::string, std::string>> pairs;
      // The encoder writes every pair, but a decoded object has one entry per key: a=1, b="x", a=2
      // comes out as {"a":2,"b":"x"}.
      for (const auto& e : *v.get_if<CellMap>()) {
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == e.key; });
        if (it != pairs.end()) it->second = expected_json(e.value);
        else pairs.emplace_back(e.key, expected_json(e.value));
      }
      std::string out = "{";
      for (const auto& [k, val] : pairs) out += (out.size() > 1 ? "," : "") + json_text(k) + ":" + val;
      return out + "}";
    }
  }
  return "null";
}

// The query reply as the page decodes it.
std::string expected_json(const QueryOutput& q) {
  // Rebuilds the reply as an ordinary map cell so that the function above can render it. The order
  // of the pairs must follow the writer's, and the key names are spelled out here instead of being
  // shared with it, so a changed key shows as a mismatch.
  CellArray cols;
  for (const auto& c : q.columns) cols.emplace_back(CellMap{{"name", CellValue{c.name}}, {"datatype", CellValue{c.datatype}}});
  CellArray rows;
  for (const auto& r : q.rows) rows.emplace_back(CellArray(r.begin(), r.end()));
  CellMap m{{"columns", CellValue{cols}}, {"rows", CellValue{rows}},
            {"rows_affected", q.rows_affected ? CellValue{*q.rows_affected} : CellValue{}},
            {"duration", CellValue{q.duration}}};
  return expected_json(CellValue{m});
}

std::string expected_json(const Rows& rows) {
  CellArray a;
  for (const auto& r : rows) a.emplace_back(CellArray(r.begin(), r.end()));
  return expected_json(CellValue{a});
}

// One golden file. The encoding is stored as a function, so it runs inside the test, where a
// failure can be reported along with the file name.
struct GoldenCase {
  std::string file;
  std::function<Result<Bytes8, ipc::PackedError>()> encode;
  std::string expected;  // decoded value, manifest conventions
};

// The same cell feeds both the expected text and the encoder. The lambda keeps its own copy, since
// it is called long after this function has returned.
template <class V>
GoldenCase value_case(std::string file, V v) {
  CellValue cell{std::move(v)};
  std::string expected = expected_json(cell);
  return {std::move(file), [cell] { return ipc::encode_value(cell); }, std::move(expected)};
}

// The order of the cases is the order of the entries in cases.json, which is compared as a whole,
// so moving or adding one means rewriting the manifest.
std::vector<GoldenCase> golden_cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Mostly the extreme values of the integer kinds. -2147483647 - 1 is written that way because
  // 2147483648 does not fit an int. -9007199254740993 lies one beyond 2^53 in size, so a decoder
  // that went through a double would change it.
  CellArray all_kinds{CellValue{}, CellValue{true}, CellValue{false}, CellValue{std::int8_t{-128}}, CellValue{std::uint8_t{255}},
                      CellValue{std::int16_t{-32768}}, CellValue{std::uint16_t{65535}}, CellValue{std::int32_t{-2147483647 - 1}},
                      CellValue{std::uint32_t{4294967295u}}, CellValue{1.5f}, CellValue{std::int64_t{-9007199254740993}},
                      CellValue{std::uint64_t{1}}, CellValue{-0.25}, CellValue{"é"}, CellValue{cell::Bytes{0, 1, 254, 255}},
                      CellValue{CellArray{}}, CellValue{CellMap{}}};
  CellValue nested{CellArray{CellValue{CellMap{{"k", CellValue{CellArray{CellValue{std::int32_t{1}}, CellValue{"x"}}}}}}}};
  CellMap repeated{{"a", CellValue{std::int32_t{1}}}, {"b", CellValue{"x"}}, {"a", CellValue{std::int32_t{2}}}};
  // Rows of different lengths with an empty one in the middle: each row has its own count, and
  // nothing may assume a common width.
  Rows rows_sel{{CellValue{std::int32_t{1}}, CellValue{"one"}}, {}, {CellValue{}, CellValue{std::uint64_t{2}}}};

  std::vector<GoldenCase> cases;
  cases.push_back({"query_one_column.bin", [] { return ipc::encode_query_reply(one_column_result()); }, expected_json(one_column_result())});
  cases.push_back({"query_empty.bin", [] { return ipc::encode_query_reply({}); }, expected_json(QueryOutput{})});
  cases.push_back({"select_empty.bin", [] { return ipc::encode_select_reply({}); }, expected_json(Rows{})});
  cases.push_back({"select_rows.bin", [rows_sel] { return ipc::encode_select_reply(rows_sel); }, expected_json(rows_sel)});
  cases.push_back(value_case("text_empty.bin", std::string()));
  // The lengths 255, 256, 65535 and 65536 lie on both sides of the points where the length header
  // grows from one byte to two and from two to four.
  cases.push_back(value_case("text_255.bin", letters(255)));
  cases.push_back(value_case("text_256.bin", letters(256)));
  cases.push_back(value_case("text_65535.bin", letters(65535)));
  cases.push_back(value_case("text_65536.bin", letters(65536)));
  cases.push_back(value_case("text_e_acute.bin", std::string("é")));
  cases.push_back(value_case("bytes_256.bin", cell::Bytes(256, 0xAB)));
  cases.push_back(value_case("array_256.bin", CellArray(256, CellValue{})));
  cases.push_back(value_case("map_repeated_key.bin", repeated));
  cases.push_back(value_case("null.bin", Null{}));
  cases.push_back(value_case("bool_false.bin", false));
  cases.push_back(value_case("u64_max.bin", std::numeric_limits<std::uint64_t>::max()));
  cases.push_back(value_case("i64_minus_one.bin", std::int64_t{-1}));
  cases.push_back(value_case("f64_nan.bin", nan));
  cases.push_back(value_case("f32_infinity.bin", static_cast<float>(inf)));
  cases.push_back(value_case("f64_minus_infinity.bin", -inf));
  cases.push_back(value_case("nested.bin", nested));
  cases.push_back(value_case("all_kinds.bin", all_kinds));
  return cases;
}

// A file that cannot be opened reads as empty, so a missing golden file shows up as a failed
// comparison.
Bytes8 read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes8(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Being set is what counts; a value of 0 turns the rewriting on as well.
bool writing_golden() { return std::getenv("VELMORINE_WRITE_GOLDEN") != nullptr; }

}  // namespace

// The examples whose bytes are fixed independently of the encoder.
TEST(PackedGolden, ExamplesByteForByte) {
  const Bytes8 one_column =
      hex("16 04") + hex("0D 07") + "columns" + hex("13 01 16 02") + hex("0D 04") + "name" + hex("0D 02 69 64") + hex("0D 08") +
      "datatype" + hex("0D 04 69 6E 74 34") + hex("0D 04") + "rows" + hex("13 01 13 01 07 07 00 00 00") + hex("0D 0D") +
      "rows_affected" + hex("0B 01 00 00 00 00 00 00 00") + hex("0D 08") + "duration" + hex("08 03 00 00 00");
  // Checks the hand-written bytes themselves. The head up to the "rows" key takes 47, the rows 2 +
  // 2 + 5 = 9, rows_affected 2 + 13 + 9 = 24 and duration 2 + 8 + 5 = 15, which makes 95.
  ASSERT_EQ(one_column.size(), 95u);
  const Bytes8 empty = hex("16 04") + hex("0D 07") + "columns" + hex("13 00") + hex("0D 04") + "rows" + hex("13 00") + hex("0D 0D") +
                       "rows_affected" + hex("00") + hex("0D 08") + "duration" + hex("08 00 00 00 00");
  // 43 bytes fewer than above: 28 for the column's entry, 7 for the row with its cell, and 8
  // because an absent rows_affected is one Null byte instead of nine.
  ASSERT_EQ(empty.size(), 52u);

  struct Case { std::string file; Bytes8 bytes; };
  const Case cases[] = {
      {"query_one_column.bin", one_column},
      {"query_empty.bin", empty},
      {"select_empty.bin", hex("13 00")},
      {"text_empty.bin", hex("0D 00")},
      {"text_255.bin", hex("0D FF") + letters(255)},
      {"text_256.bin", hex("0E 00 01") + letters(256)},
      {"text_65535.bin", hex("0E FF FF") + letters(65535)},
      {"text_65536.bin", hex("0F 00 00 01 00") + letters(65536)},
      {"text_e_acute.bin", hex("0D 02 C3 A9")},
      {"null.bin", hex("00")},
      {"bool_false.bin", hex("02")},
      {"u64_max.bin", hex("0B FF FF FF FF FF FF FF FF")},
      {"i64_minus_one.bin", hex("0A FF FF FF FF FF FF FF FF")},
      {"map_repeated_key.bin", hex("16 03 0D 01 61 07 01 00 00 00 0D 01 62 0D 01 78 0D 01 61 07 02 00 00 00")},
      {"nested.bin", hex("13 01 16 01 0D 01 6B 13 02 07 01 00 00 00 0D 01 78")},
      {"f64_nan.bin", hex("0C 00 00 00 00 00 00 F8 7F")},
      {"f32_infinity.bin", hex("09 00 00 80 7F")},
  };
  // Compares the stored files, not fresh encoder output. In the default order this test runs
  // before the one that rewrites them, so after a rewrite it takes another run to check the new
  // files.
  for (const auto& c : cases) {
    EXPECT_EQ(read_file(data_dir() + "/" + c.file), c.bytes) << c.file;
  }
  Bytes8 array_prefix = read_file(data_dir() + "/array_256.bin");
  // Each of the 256 nulls is a single tag byte, after a header of one tag and a 16-bit count.
  ASSERT_EQ(array_prefix.size(), 3u + 256u);
  EXPECT_EQ(Bytes8(array_prefix.begin(), array_prefix.begin() + 3), hex("14 00 01"));
}

// The encoder reproduces every golden file, and the manifest lists them all.
TEST(PackedGolden, EncoderMatchesFiles) {
  // Encodes every case, compares it with its file and builds the manifest along the way. When
  // rewriting is on, each file is replaced before it is read back.
  const auto cases = golden_cases();
  std::ostringstream manifest;
  manifest << "[\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto bytes = c.encode();
    ASSERT_TRUE(bytes) << c.file;
    const std::string path = data_dir() + "/" + c.file;
    if (writing_golden()) {
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before read_file opens the same path. Keeping it in a variable could leave bytes unwritten
      // at that point.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    EXPECT_EQ(read_file(path), *bytes) << c.file;
    // The layout is part of the check, because the manifest is compared byte for byte: one entry
    // per line, and no comma after the last.
    manifest << "  {\"file\": " << json_text(c.file) << ", \"size\": " << bytes->size() << ", \"value\": " << c.expected << "}"
             << (i + 1 < cases.size() ? ",\n" : "\n");
  }
  manifest << "]\n";
  const std::string manifest_path = data_dir() + "/cases.json";
  if (writing_golden()) std::ofstream(manifest_path) << manifest.str();
  const auto stored = read_file(manifest_path);
  EXPECT_EQ(std::string(stored.begin(), stored.end()), manifest.str());
}

// The files decode, as the page's worker reads them, to the manifest's values.
TEST(PackedGolden, NodeDecoderReadsEveryFile) {
  // Probes for node through the shell and skips the test when the command fails, so a machine
  // without it can still run the rest.
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string script = std::string(VELMORINE_SOURCE_DIR) + "/components/ipc/tests/node/decode_golden.mjs";
  // The single quotes keep a path with spaces together as one argument.
  const std::string cmd = "node '" + script + "' '" + data_dir() + "'";
  // The script's exit status is the whole verdict here; zero means success.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
