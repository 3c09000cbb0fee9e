#include <gtest/gtest.h>

#include <cstring>

#include "statement_positions_reply.hpp"

namespace ac = velmorine::app_commands;
using P = velmorine::sql_text::StatementPosition;

TEST(StatementPositionsReply, FourNumbersPerStatementInOneFlatArray) {
  const P positions[] = {{1, 1, 1, 10}, {2, 3, 70000, velmorine::sql_text::kLastEndColumn}};
  const auto bytes = ac::encode_statement_positions(positions);
  // array of 8, then U32 (tag 8) numbers and the last end column as F64 (tag 12)
  std::vector<std::uint8_t> expected = {0x13, 8};
  for (std::uint32_t v : {1u, 1u, 1u, 10u, 2u, 3u, 70000u}) {
    expected.push_back(8);
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  expected.push_back(12);
  const double last = 9007199254740991.0;
  std::uint8_t raw[8];
  std::memcpy(raw, &last, 8);
  expected.insert(expected.end(), raw, raw + 8);
  EXPECT_EQ(bytes, expected);
}

TEST(StatementPositionsReply, CountHeadersTakeTheShortestForm) {
  EXPECT_EQ(ac::encode_statement_positions({}), (std::vector<std::uint8_t>{0x13, 0}));
  std::vector<P> many(64, P{1, 1, 1, 2});  // 256 numbers
  const auto bytes = ac::encode_statement_positions(many);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], 0x14);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_EQ(bytes.size(), 3u + 256u * 5u);
}
