// The header multimap.
#include <http/headers.hpp>

#include <gtest/gtest.h>

using velmorine::http::HeaderMap;

TEST(HeaderMap, NamesWithoutCaseValuesInOrder) {
  HeaderMap h{{"A", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_EQ(h.all("a"), (std::vector<std::string_view>{"1", "3"}));
  EXPECT_EQ(*h.first("B"), "2");
  EXPECT_EQ(h.first("c"), nullptr);

  h.set("a", "9");  // the first keeps its place, the others go
  EXPECT_EQ(h, (HeaderMap{{"A", "9"}, {"b", "2"}}));
  // Setting an absent name adds it at the end; append then adds a second entry with its own
  // spelling, and remove takes out both.
  h.set("C", "4");
  h.append("c", "5");
  EXPECT_EQ(h, (HeaderMap{{"A", "9"}, {"b", "2"}, {"C", "4"}, {"c", "5"}}));
  h.remove("C");
  EXPECT_EQ(h, (HeaderMap{{"A", "9"}, {"b", "2"}}));
  EXPECT_FALSE(h.contains("c"));
}
