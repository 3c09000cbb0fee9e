// Message framing and decoding, command tags, error rendering, encoders.
#include <pgsq/client.hpp>
#include <pgsq/messages.hpp>

#include "support/fake_server.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace velmorine::pgsq;
using namespace velmorine::pgsq::testing;

namespace {
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
velmorine::Result<BackendMessage, PgsqError> decode(const std::string& s) { return decode_backend_message(bytes(s)); }
}  // namespace

TEST(Codec, DecodesTheReturnedKinds) {
  auto row = decode(data_row({"12", nullptr, ""}));
  ASSERT_TRUE(row);
  auto& r = std::get<DataRow>(*row);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r.text(0), "12");
  EXPECT_TRUE(r.is_null(1));
  EXPECT_FALSE(r.is_null(2));
  EXPECT_EQ(r.text(2), "");

  auto rd = decode(row_description({{"a", 23}, {"b", 25}}));
  ASSERT_TRUE(rd);
  EXPECT_EQ(std::get<RowDescription>(*rd).fields[1].type_oid, 25u);

  for (char t : {'I', 'n', '1', '2', '3', 's', 'c'}) EXPECT_TRUE(decode(frame(t, ""))) << t;
  auto sasl = decode(auth(10, std::string("SCRAM-SHA-256-PLUS\0SCRAM-SHA-256\0\0", 34)));
  ASSERT_TRUE(sasl);
  EXPECT_EQ(std::get<Authentication>(*sasl).mechanisms.size(), 2u);
  EXPECT_EQ(debug_text(*decode(frame('G', std::string("\0\0\1\0\0", 5)))).rfind("CopyInResponse", 0), 0u);
}

TEST(Codec, RefusesMalformedFrames) {
  struct Case {
    std::string frame;
    const char* error;  // empty: any PgWire error
  } cases[] = {
      {frame('x', ""), "pgwire error: Invalid message recevied, received x"},
      {frame('Z', "X"), "pgwire error: Invalid transaction status, received X"},
      {frame('Z', ""), ""},
      {frame('Z', "II"), ""},
      {frame('R', be32(7)), "pgwire error: unsupported authentication request code 7"},
      {frame('R', be32(5) + "ab"), ""},
      {frame('R', be32(10) + "SCRAM"), ""},
      {frame('D', be16(1) + be32(10) + "abc"), ""},
      {frame('D', be16(2) + be32(1) + "a"), ""},
      {frame('D', be16(1) + be32(1) + "ab"), ""},
      {frame('D', be16(-1)), ""},
      {frame('T', be16(1) + "name"), ""},
      {frame('T', be16(30000)), ""},
      {frame('E', "Sno terminator"), ""},
      {frame('C', "no nul"), ""},
      {frame('I', "x"), ""},
      {frame('G', std::string("\0\0\2\0\0", 5)), ""},
      {"Z", ""},
  };
  for (const auto& c : cases) {
    auto r = decode(c.frame);
    ASSERT_FALSE(r) << c.frame;
    EXPECT_EQ(r.error().kind, PgsqError::Kind::PgWire);
    if (*c.error) {
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

// Random frames and random mutations of valid ones decode or fail, never
// crash or read out of bounds (run under the sanitizers in CI's fuzz step).
TEST(Codec, FuzzedFramesNeverCrash) {
  std::mt19937 rng(12345);
  std::vector<std::string> seeds = {data_row({"1", nullptr, "abc"}), row_description({{"a", 23}}),
                                    error_response({{'S', "ERROR"}, {'M', "x"}}), auth(10, std::string("A\0\0", 3)),
                                    auth(5, "salt"), command_complete("INSERT 0 1"), ready('I'),
                                    frame('A', be32(1) + std::string("c\0p\0", 4)), frame('t', be16(1) + be32(23))};
  const char types[] = "RSKNEZCITD123stnAdfcGHWxyz";
  for (int i = 0; i < 200000; ++i) {
    std::string f;
    if (i % 2) {
      f = seeds[rng() % seeds.size()];
      int flips = 1 + rng() % 4;
      for (int k = 0; k < flips; ++k) f[rng() % f.size()] ^= static_cast<char>(1 << (rng() % 8));
      if (rng() % 4 == 0) f.resize(5 + rng() % (f.size() - 4));
    } else {
      std::size_t n = rng() % 40;
      f = std::string(1, types[rng() % (sizeof types - 1)]) + be32(static_cast<std::int32_t>(n + 4));
      for (std::size_t k = 0; k < n; ++k) f += static_cast<char>(rng());
    }
    auto r = decode(f);
    if (r) (void)debug_text(*r);
  }
}

TEST(Codec, CommandTagCounts) {
  struct Case {
    const char* tag;
    std::optional<std::uint64_t> count;
  } cases[] = {
      {"INSERT 0 5", 5}, {"UPDATE 3", 3}, {"DELETE 0", 0}, {"MERGE 2", 2}, {"COPY 10", 10}, {"SELECT 7", {}},
      {"FETCH 4", {}}, {"CREATE TABLE", {}}, {"COPY", {}}, {"insert 0 5", {}}, {"UPDATE +4", 4},
      {"UPDATE 18446744073709551616", {}}, {"UPDATE 1x", {}}, {"  UPDATE\t 9 ", 9}, {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_from_command_tag(c.tag), c.count) << c.tag;
}

TEST(Codec, ErrorFieldRendering) {
  EXPECT_EQ(format_pg_error_fields({{'S', "ERROR"}, {'V', "ERROR"}, {'C', "42P01"}, {'M', "relation \"x\" does not exist"}})
                .message(),
            "Severity: ERROR, Code: 42P01, Message: relation \"x\" does not exist");
  EXPECT_EQ(format_pg_error_fields({{'Z', "z"}, {'d', "t"}, {'n', "c"}}).message(), "Unknown: z, Data type: t, Constraint: c");
  EXPECT_EQ(format_pg_error_fields({}).message(), "");
}

TEST(Codec, StartupMessageLayout) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(encode_startup(out, {{"user", "u"}, {"database", ""}, {"DateStyle", "ISO, MDY"}}));
  std::string s(out.begin(), out.end());
  EXPECT_EQ(s, be32(static_cast<std::int32_t>(s.size())) + be32(196608) +
                   std::string("DateStyle\0ISO, MDY\0database\0\0user\0u\0\0", 37));
  out.clear();
  EXPECT_FALSE(encode_query(out, std::string("SELECT 1\0; DROP", 15)));
  EXPECT_TRUE(out.empty());  // nothing half-written
  ASSERT_TRUE(encode_query(out, "SELECT 1"));
  EXPECT_EQ(std::string(out.begin(), out.end()), frame('Q', std::string("SELECT 1\0", 9)));
}

TEST(Errors, DisplayTexts) {
  EXPECT_EQ(PgsqError::early_eof().message(), "IO error: early eof");
  EXPECT_EQ(PgsqError::tls("server does not support TLS", "").message(), "TLS error: server does not support TLS, ");
  EXPECT_EQ(PgsqError::proxy("SSH proxy error: Authenticate failed").message(), "SSH proxy error: Authenticate failed");
  EXPECT_EQ(PgsqError::utf8("nonce", "bad").message(), "UTF-8 error: 'nonce' bad");
  EXPECT_EQ(PgsqError::hmac().message().substr(PgsqError::hmac().message().size() - 14), "invalid length");
  EXPECT_EQ(PgsqError::unexpected("ReadyForQuery", "NoData").message(),
            "Message error: expected 'ReadyForQuery' but received 'NoData'");
}
