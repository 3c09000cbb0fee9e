// The reading rules of the reply document.
#include <engines/presto/response.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::presto {
namespace {

// Folds success and error text into one string, so a table row can expect either.
std::string failure(std::string_view body) {
  auto r = parse_query_response(body);
  return r ? std::string("ok") : r.error();
}

// The reply object, the data array and the row are the first three levels, so levels must be at
// least 3; a smaller number would turn into a huge size in the cast.
std::string nested(int levels) {
  // The reply object is the first level; the rest are arrays in a cell.
  std::string inner(static_cast<std::size_t>(levels - 3), '[');
  inner += std::string(static_cast<std::size_t>(levels - 3), ']');
  return R"({"stats":{},"data":[[)" + inner + "]]}";
}

// The messages include the column at which reading stopped, so a change in when a check happens
// shows up as well. A repeated nextUri is refused right after its second key, at column 36,
// whereas a missing field is noticed at the closing brace. Unknown fields may repeat. In array
// form the six fields go by position, with stats as the fourth. nested(128) fails at column 146:
// 21 characters of prefix plus the 125th inner bracket, which opens level 128.
TEST(QueryResponse, RefusalsCarryTheReadersMessageAndPosition) {
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {R"({"stats":{}})", "ok"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `stats` at line 1 column 2"},
      {R"({"stats":null})", "invalid type: null, expected struct QueryStats at line 1 column 13"},
      {R"({"stats":{},"nextUri":null,"nextUri":null})", "duplicate field `nextUri` at line 1 column 36"},
      {R"({"stats":{},"x":1,"x":[{"y":2}]})", "ok"},
      {R"({"stats":{},"columns":[{"name":"a"}]})", "missing field `type` at line 1 column 35"},
      {R"({"stats":{},"columns":[{"name":"a","type":"t","more":{"x":[1]}}]})", "ok"},
      {R"({"stats":{},"error":{"errorCode":1,"errorName":"N","errorType":"T","message":"M","failureInfo":{}}})",
       "missing field `type` at line 1 column 97"},
      {R"({"stats":{},"error":{"errorCode":1,"errorType":"T"}})", "missing field `errorName` at line 1 column 51"},
      {R"({"stats":{},"error":{"errorCode":2147483648,"errorName":"N","errorType":"T","message":"M"}})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 43"},
      {R"({"stats":{},"error":{"errorCode":-2147483648,"errorName":"N","errorType":"T","message":"M"}})", "ok"},
      {R"({"stats":{},"updateCount":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 28"},
      {R"({"stats":{},"updateCount":"5"})", "invalid type: string \"5\", expected u64 at line 1 column 29"},
      {R"({"stats":{"elapsedTimeMillis":12.5}})",
       "invalid type: floating point `12.5`, expected u64 at line 1 column 34"},
      {R"({"stats":{},"data":[{"a":1}]})", "invalid type: map, expected a sequence at line 1 column 20"},
      {R"({"stats":{},"data":[[1,"x",null,[true],{"b":1}],[]]})", "ok"},
      {"{\"stats\":{}} \n", "ok"},
      {R"({"stats":{}} x)", "trailing characters at line 1 column 14"},
      {R"([null,null,null,{},null,null])", "ok"},
      {"[null]", "invalid length 1, expected struct QueryResponse with 6 elements at line 1 column 6"},
      {R"([null,null,null,{},null,null,null])", "trailing characters at line 1 column 30"},
      {"\"text\"", "invalid type: string \"text\", expected struct QueryResponse at line 1 column 6"},
      {nested(127), "ok"},
      {nested(128), "recursion limit exceeded at line 1 column 146"},
  };
  // The body is printed on a mismatch because the table's rows have no names.
  for (const auto& c : cases) EXPECT_EQ(failure(c.body), c.message) << c.body;
}

TEST(QueryResponse, FieldsAndTheirAbsence) {
  auto bare = parse_query_response(R"({"stats":{}})");
  ASSERT_TRUE(bare);
  // Absent fields must equal the defaults, including the elapsed time inside an empty stats
  // object.
  EXPECT_EQ(*bare, QueryResponse{});

  auto full = parse_query_response(R"({"columns":[],"updateCount":0,"nextUri":"http://h/1",
      "stats":{"elapsedTimeMillis":7},"data":[[{"b":1,"a":2}]]})");
  ASSERT_TRUE(full) << full.error();
  // An empty array is kept as a present, empty list; the null further down reads as no list at
  // all.
  EXPECT_EQ(full->columns, std::vector<Column>{});
  EXPECT_EQ(full->updateCount, 0u);
  EXPECT_EQ(full->nextUri, "http://h/1");
  EXPECT_EQ(full->stats.elapsedTimeMillis, 7u);
  // Cell objects hold their keys in ascending order.
  const auto& cell = (*full->data)[0][0].as_object();
  // Guards the two index accesses below. The input lists b before a, so the order shown is the
  // reader's own.
  ASSERT_EQ(cell.size(), 2u);
  EXPECT_EQ(cell[0].key, "a");
  EXPECT_EQ(cell[1].key, "b");

  // An explicit null counts as absent for columns and failureInfo, unlike stats, where the table
  // above shows it refused.
  auto nulls = parse_query_response(R"({"columns":null,"stats":{},"error":{"errorCode":3,"errorName":"N",
      "errorType":"T","message":"M","failureInfo":null}})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->columns);
  ASSERT_TRUE(nulls->error);
  EXPECT_FALSE(nulls->error->failureInfo);
}

// The two errors differ in code and failure info alone, so equal texts prove that neither is part
// of the message.
TEST(QueryResponse, ErrorTextLeavesOutCodeAndFailureInfo) {
  QueryError a{1, "N", "T", "M", std::nullopt};
  QueryError b{2, "N", "T", "M", FailureInfo{"x", "y"}};
  EXPECT_EQ(a.text(), "N: M (T)");
  EXPECT_EQ(a.text(), b.text());
}

}  // namespace
}  // namespace velmorine::engines::presto
