/*
 * Checks the JSON text of the statement positions, exactly for short lists and by parsing for a
 * long one.
 */
#include <gtest/gtest.h>

#include <json/text_reader.hpp>

#include "statement_positions_reply.hpp"

namespace ac = velmorine::app_commands;
using P = velmorine::sql_text::StatementPosition;

TEST(StatementPositionsReply, OneObjectPerStatementWithTheMembersInOrder) {
  // Numbers of different lengths show that the unused part of the buffer is cut off.
  const P positions[] = {{1, 1, 1, 10}, {2, 3, 70000, velmorine::sql_text::kLastEndColumn}};
  EXPECT_EQ(ac::write_statement_positions(positions),
            R"([{"startLine":1,"startColumn":1,"endLine":1,"endColumn":10},)"
            R"({"startLine":2,"startColumn":3,"endLine":70000,"endColumn":9007199254740991}])");
  // No statements still give a valid array.
  EXPECT_EQ(ac::write_statement_positions({}), "[]");
}

TEST(StatementPositionsReply, ALongListIsValidJsonOfEveryPosition) {
  std::vector<P> many;
  // The end column is the largest 64-bit value; its 20 digits are the most the writer reserves for
  // a number.
  for (std::uint64_t i = 1; i <= 70000; ++i) many.push_back(P{i, 1, i, 18446744073709551615ull});
  const auto text = ac::write_statement_positions(many);
  auto parsed = velmorine::json::parse(text);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->is_array());
  EXPECT_EQ(parsed->as_array().size(), 70000u);
  // The closing bracket in the searched text ties the match to the end of the array.
  EXPECT_NE(text.find(R"({"startLine":70000,"startColumn":1,"endLine":70000,"endColumn":18446744073709551615}])"),
            std::string::npos);
}
