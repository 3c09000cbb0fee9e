// Reading the reply records: presence rules, nulls, the array form, the
// state forms, number ranges and the error record's text.
#include <engines/databend/error.hpp>

#include <json/write.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::databend {
namespace {

// Holds just the members a reply must have: state, data and stats with its running time. The
// refusals leave these out one at a time or append to this text.
const std::string minimal = R"({"state":"Succeeded","data":[],"stats":{"running_time_ms":1}})";

// For the optional members null reads the same as absence, and unknown members are skipped at any
// depth, both beside the known ones and inside stats.
TEST(DatabendResponse, MinimalAndNullMembers) {
  auto r = parse_query_response(minimal);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->error || r->schema || r->next_uri || r->final_uri || r->session || r->affect);
  auto nulls = parse_query_response(
      R"({"state":"Running","error":null,"schema":null,"data":[["a",null]],"stats":{"running_time_ms":12,"x":[1]},)"
      R"("next_uri":null,"final_uri":null,"session":null,"affect":null,"extra":{"deep":[{"a":1}]}})");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->error || nulls->schema || nulls->session || nulls->affect);
  EXPECT_EQ(nulls->state, QueryState::Running);
  EXPECT_EQ(nulls->stats.running_time_ms, 12.0);
  // A null cell stays apart from text: it is an empty optional, not an empty string.
  EXPECT_EQ(nulls->data, (std::vector<DataRow>{{"a", std::nullopt}}));
  auto empty_schema = parse_query_response(R"({"state":"Starting","schema":[],"data":[],"stats":{"running_time_ms":0}})");
  // An empty schema is present, unlike a null one; the query code relies on the difference when it
  // fixes the columns.
  ASSERT_TRUE(empty_schema && empty_schema->schema);
  EXPECT_TRUE(empty_schema->schema->empty());
}

// A required member may not be null, a repeated member is refused instead of the later one
// winning, and state names are case-sensitive. The number cases sit just outside their ranges:
// 2147483648 is one more than a signed 32-bit code can hold, and a count may not be negative.
TEST(DatabendResponse, Refusals) {
  struct Case {
    std::string body;
    std::string message;  // the start of the reader's message
  };
  const std::vector<Case> cases = {
      {R"({"state":"Succeeded","stats":{"running_time_ms":1}})", "missing field `data`"},
      {R"({"state":"Succeeded","data":null,"stats":{"running_time_ms":1}})", "invalid type: null"},
      {R"({"state":"Succeeded","data":[[1]],"stats":{"running_time_ms":1}})", "invalid type: integer"},
      {R"({"state":"Succeeded","data":[],"data":[],"stats":{"running_time_ms":1}})", "duplicate field `data`"},
      {R"({"state":"running","data":[],"stats":{"running_time_ms":1}})", "unknown variant `running`"},
      {R"({"state":"Succeeded","data":[],"stats":{}})", "missing field `running_time_ms`"},
      {R"({"state":"Failed","error":{"code":1.5,"message":"m"},"data":[],"stats":{"running_time_ms":1}})", "invalid type"},
      {R"({"state":"Failed","error":{"code":2147483648,"message":"m"},"data":[],"stats":{"running_time_ms":1}})", "invalid value"},
      {R"({"state":"Failed","affect":{"count":-1},"data":[],"stats":{"running_time_ms":1}})", "invalid value"},
      {minimal + "x", "trailing characters"},
      {"", "EOF while parsing"},
      {R"(["Succeeded",null,null,[],{"running_time_ms":1},null,null,null])",
       "invalid length 8, expected struct QueryResponse with 9 elements"},
  };
  for (const auto& c : cases) {
    auto r = parse_query_response(c.body);
    ASSERT_FALSE(r) << c.body;
    // Only the start is compared, since the reader's message may carry more after it.
    EXPECT_TRUE(r.error().starts_with(c.message)) << c.body << " -> " << r.error();
  }
}

// The state may also come as an object with the variant's name as its key and null as its value.
// Blanks and a newline after the reply are accepted, whereas other trailing text is refused.
TEST(DatabendResponse, FormsThatRead) {
  auto tagged = parse_query_response(R"({"state":{"Succeeded":null},"data":[],"stats":{"running_time_ms":1}} )" "\n");
  ASSERT_TRUE(tagged) << tagged.error();
  EXPECT_EQ(tagged->state, QueryState::Succeeded);
  // In the array form the position names the member, so all nine places must be there, with null
  // for the optional ones; the same array with eight is refused above.
  auto array = parse_query_response(R"(["Succeeded",null,null,[],{"running_time_ms":1},null,null,null,null])");
  ASSERT_TRUE(array) << array.error();
  auto counts = parse_query_response(R"({"state":"Succeeded","affect":{"count":null,"type":"Insert"},"data":[],"stats":{"running_time_ms":1}})");
  ASSERT_TRUE(counts && counts->affect);
  // The affect record is present even though its count is null, so a caller has to check both.
  EXPECT_FALSE(counts->affect->count);
  auto session = parse_query_response(R"({"state":"Succeeded","data":[],"stats":{"running_time_ms":1},"session":{"b":1,"a":2}})");
  ASSERT_TRUE(session && session->session);
  // The members come out sorted by key, whatever order the server sent them in.
  EXPECT_EQ(json::to_compact(*session->session), R"({"a":2,"b":1})");
}

// An empty detail and an absent one both drop the detail part, and a negative code keeps its sign.
TEST(DatabendResponse, ErrorText) {
  EXPECT_EQ((DatabendError{1065, "bad", std::string()}).text(), "Code: 1065, Message: bad");
  EXPECT_EQ((DatabendError{-1, "bad", std::nullopt}).text(), "Code: -1, Message: bad");
  EXPECT_EQ((DatabendError{1065, "bad", std::string("why")}).text(), "Code: 1065, Message: bad, Detail: why");
}

}  // namespace
}  // namespace velmorine::engines::databend
