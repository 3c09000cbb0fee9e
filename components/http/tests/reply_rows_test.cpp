// Finding a reply's rows array by its path, element steps included: what is
// found is exactly the array's text, and a body the whole decode would
// refuse (or one without that place) finds nothing.
#include <http/reply_rows.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmorine::http {
namespace {

// Copies out the half-open range [start, end) of the span, so the expectations compare the array's
// exact text, brackets included; nullopt stands for nothing found.
std::optional<std::string> found(std::string_view body, std::initializer_list<PathStep> path) {
  auto at = find_array_member(body, path);
  if (!at) return std::nullopt;
  return std::string(body.substr(at->start, at->end - at->start));
}

TEST(ReplyRows, PathsThroughArrayElements) {
  const std::string results = R"({"result":[{"rows":[[1]]}, {"x":{}, "rows":[[2],[3]]} ]})";
  EXPECT_EQ(found(results, {"result", last_element, "rows"}), "[[2],[3]]");
  EXPECT_EQ(found(results, {"result", first_element, "rows"}), "[[1]]");
  // A lone element is also the last one, and an empty array counts as found: "[]" is a different
  // result from nullopt.
  EXPECT_EQ(found(R"({"r":[{"rows":[]}]})", {"r", last_element, "rows"}), "[]");
  // A path may consist of element steps alone: the last element of the outer array is [[2]], and
  // the first of that is [2].
  EXPECT_EQ(found(R"([[[1]],[[2]]])", {last_element, first_element}), "[2]");
  EXPECT_EQ(found(R"({"data":[1]})", {"data"}), "[1]");

  struct Case {
    std::string name, body;
  };
  // In the last three bodies the rows array is complete before the fault, so a search that stopped
  // at its closing bracket would wrongly succeed.
  const std::vector<Case> nothing = {
      {"an empty array of results", R"({"result":[]})"},
      {"the element is not an object", R"({"result":[[]]})"},
      {"the rows are not an array", R"({"result":[{"rows":null}]})"},
      {"no rows member", R"({"result":[{"meta":{}}]})"},
      {"rows listed twice", R"({"result":[{"rows":[],"rows":[]}]})"},
      {"a syntax fault in an earlier element", R"({"result":[{"rows":[}, {"rows":[]}]})"},
      {"a trailing comma", R"({"result":[{"rows":[]},]})"},
      {"text after the body", R"({"result":[{"rows":[]}]} x)"},
      {"a cut body", R"({"result":[{"rows":[]})"},
  };
  for (const auto& c : nothing) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.body, {"result", last_element, "rows"}), std::nullopt);
  }
}

TEST(ReplyRows, ElementsOfAnArrayFoundInsideAnotherAreEachRow) {
  const std::string body = R"({"results":[{"values":[[1,"a"],[2,"b"]],"n":1}]})";
  auto at = find_array_member(body, {"results", last_element, "values"});
  // Stops the test here when nothing is found, since `at` is dereferenced below.
  ASSERT_TRUE(at);
  // Only the elements go; the brackets stay, so the remainder is still valid JSON.
  EXPECT_EQ(without_array(body, *at), R"({"results":[{"values":[],"n":1}]})");
  std::vector<std::string> rows;
  EXPECT_TRUE(for_each_element(body, *at, [&](std::string_view row) {
    rows.emplace_back(row);
    return true;
  }));
  // The comma inside [1,"a"] must not split a row. The outer parentheses keep the macro from
  // splitting the braced list at its comma.
  EXPECT_EQ(rows, (std::vector<std::string>{R"([1,"a"])", R"([2,"b"])"}));
}

}  // namespace
}  // namespace velmorine::http
