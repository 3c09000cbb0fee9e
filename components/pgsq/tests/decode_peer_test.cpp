// Cells of the real server decoded into CellValues.
#include <pgsq/decode.hpp>

#include "support/run.hpp"

#include <test_support/peers.hpp>

#include <cmath>

using namespace velmorine;
using namespace velmorine::pgsq;
using cell::CellValue;
using pgsq::testing::peer_config;
using pgsq::testing::run;

namespace {

cell::Rows rows_of(PgClient& client, const std::string& sql) {
  auto r = run(simple_query(client, sql));
  EXPECT_TRUE(r) << r.error().message();
  if (!r) return {};
  for (auto& entry : *r) {
    if (auto* set = std::get_if<RowSet>(&entry)) {
      auto rows = decode_rows(*set);
      EXPECT_TRUE(rows) << rows.error().message();
      return rows ? std::move(*rows) : cell::Rows{};
    }
  }
  return {};
}

}  // namespace

TEST(PgsqDecodePeer, BuiltinTypesBecomeTheirCells) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = run(pgsq_connect(peer_config("scram_user")));
  ASSERT_TRUE(client) << client.error().message();
  struct Case {
    const char* expr;
    CellValue expected;
  } cases[] = {
      {"true", CellValue(true)},
      {"'\\x00ff'::bytea", CellValue(cell::Bytes{0, 255})},
      {"9223372036854775807::int8", CellValue(std::int64_t(9223372036854775807LL))},
      {"(-32768)::int2", CellValue(std::int16_t(-32768))},
      {"2147483647::int4", CellValue(std::int32_t(2147483647))},
      {"4294967295::oid", CellValue(std::uint32_t(4294967295u))},
      {"1.5::float4", CellValue(1.5f)},
      {"0.1::float8", CellValue(0.1)},
      {"'-Infinity'::float8", CellValue(-HUGE_VAL)},
      {"'{\"b\": 1, \"a\": [1, 2]}'::jsonb", CellValue("{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}")},
      {"'{\"n\": 123456789012345678901234567890.50}'::jsonb", CellValue("{\n  \"n\": 123456789012345678901234567890.50\n}")},
      {"'{\"b\":1,  \"a\":2}'::json", CellValue("{\"b\":1,  \"a\":2}")},
      {"123456789012345678901234567890.123456::numeric", CellValue("123456789012345678901234567890.123456")},
      {"'2024-01-02 03:04:05+02'::timestamptz", CellValue("2024-01-02 01:04:05+00")},
      {"'2024-01-02'::date", CellValue("2024-01-02")},
      {"'1 day 02:00'::interval", CellValue("1 day 02:00:00")},
      {"ARRAY[1, 2, 3]", CellValue("{1,2,3}")},
      {"NULL::int4", CellValue()},
      {"'x'::\"char\"", CellValue("x")},
      {"'00000000-0000-0000-0000-000000000001'::uuid", CellValue("00000000-0000-0000-0000-000000000001")},
      {"'caf\u00e9'::text", CellValue("caf\xC3\xA9")},
      {"12.5::money", CellValue("$12.50")},
  };
  for (const auto& c : cases) {
    auto rows = rows_of(*client, std::string("SELECT ") + c.expr);
    ASSERT_EQ(rows.size(), 1u) << c.expr;
    EXPECT_EQ(rows[0].at(0), c.expected) << c.expr;
  }
}

TEST(PgsqDecodePeer, ByteaEscapeOutputIsDecodedToo) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = run(pgsq_connect(peer_config("scram_user")));
  ASSERT_TRUE(client) << client.error().message();
  auto rows = rows_of(*client, "SET bytea_output = escape; SELECT '\\x005c41ff'::bytea");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], CellValue(cell::Bytes{0, '\\', 'A', 255}));
}
