/*
 * Checks the fuzzy matcher through its C-style calls: exact scores, result order, narrowing and
 * widening of a query, and what is held after clearing or a refused update. A small owner type
 * joins the items, copies them into the matcher's input buffer and then sends queries through that
 * same buffer. Results come back as pairs of item index and score, best first. Items must be
 * loaded before a search, and the indices refer to the latest accepted list.
 */
#include <fuzzy_search/matcher.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fs = velmorine::fuzzy_search;

namespace {

// The matcher as the pages drive it: items joined by 0 bytes into its input buffer.
class Held {
 public:
  Held() : m_(fs::matcher_new()) {}
  ~Held() { fs::matcher_free(m_); }
  // A copy would free the same matcher twice.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  bool update(const std::vector<std::string>& items) {
    std::string joined;
    // The separator goes between items, so n items carry n - 1 zero bytes: "a" and "b" become 3
    // bytes with a count of 2. It is built with an explicit length because the literal "\0" would
    // append nothing. An item that itself holds a 0 byte would break the count.
    for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? std::string(1, '\0') : "") + items[i];
    std::memcpy(fs::matcher_input(m_, static_cast<fs::u32>(joined.size())), joined.data(), joined.size());
    return fs::matcher_update_items(m_, static_cast<fs::u32>(joined.size()), static_cast<fs::u32>(items.size()));
  }
  std::vector<std::pair<unsigned, int>> search(const std::string& query) {
    std::memcpy(fs::matcher_input(m_, static_cast<fs::u32>(query.size())), query.data(), query.size());
    fs::u32 n = fs::matcher_search(m_, static_cast<fs::u32>(query.size()));
    std::vector<std::pair<unsigned, int>> out;
    // Copied out at once, so the pairs do not depend on the matcher's buffers after a later call.
    for (fs::u32 i = 0; i < n; ++i) out.emplace_back(fs::matcher_results(m_)[i], fs::matcher_scores(m_)[i]);
    return out;
  }
  std::vector<unsigned> order(const std::string& query) {
    std::vector<unsigned> out;
    for (auto [index, score] : search(query)) out.push_back(index);
    return out;
  }
  fs::Matcher* get() { return m_; }

 private:
  fs::Matcher* m_;
};

struct ScoreCase {
  const char* text;
  const char* query;
  int score;  // kMiss when the item must not match
};
// Zero is a real score (an empty query gives it), so a miss needs a value far outside the expected
// ones.
constexpr int kMiss = -100000;

// Per character: +8 right after the previous one, +6 at a word start, +1 same
// case, minus the skipped characters (at most 10); +50 equal, +20 prefix.
const ScoreCase kScores[] = {
    {"abc", "abc", 75},
    {"ABC", "abc", 72},
    {"abcd", "abc", 45},
    {"x_abc", "abc", 23},
    {"axbxc", "abc", 7},
    {"getUserName", "un", 6},
    {"New Query", "nqy", 7},
    {"New Query", "nqz", kMiss},
    {"", "a", kMiss},
    {"a", "", 0},
    {"short", "shortest", kMiss},
    {"Übersicht", "über", 53},
    {"ÜBERSICHT", "über", 50},
    {"Таблица", "таб", 44},
    {"日本語テーブル", "本テ", 0},
    {"bad \xff byte", "bb", 9},
    // A later word start is taken only when the rest of the query still fits after it.
    {"xa_ab", "ab", 13},
    {"xab_a", "ab", 9},
    {"xa.Ab", "ab", 12},
};

}  // namespace

TEST(FuzzyMatcher, ScoresFollowTheRule) {
  for (const auto& c : kScores) {
    // A new matcher for each case keeps an earlier query or item list from influencing the score.
    Held held;
    ASSERT_TRUE(held.update({c.text}));
    auto found = held.search(c.query);
    if (c.score == kMiss) {
      EXPECT_TRUE(found.empty()) << c.text << " / " << c.query;
    } else {
      ASSERT_EQ(found.size(), 1u) << c.text << " / " << c.query;
      // For "getUserName" and "un", U and N each start a word in the other case and follow three
      // skipped characters: (6 - 3) + (6 - 3) = 6.
      EXPECT_EQ(found[0].second, c.score) << c.text << " / " << c.query;
    }
  }
}

TEST(FuzzyMatcher, OrdersBestFirstAndKeepsItemOrderOnTies) {
  Held held;
  ASSERT_TRUE(held.update({"Shop replica", "Postgres", "Cache", "my postgres copy", "Postgres staging", "xpxoxsxtxgxrxexs"}));
  // The scores are 119 (equal), 89 (prefix), 67 (word start after three skipped characters) and 0
  // (scattered letters); the other two items do not match.
  EXPECT_EQ(held.order("postgres"), (std::vector<unsigned>{1, 4, 3, 5}));
  ASSERT_TRUE(held.update({"b_table", "a_table", "c_table", "table"}));
  EXPECT_EQ(held.order("table"), (std::vector<unsigned>{3, 0, 1, 2}));
  // The u of "products_user" is taken at the later word start (the s still fits after it): 7 - 1 + 9.
  ASSERT_TRUE(held.update({"products_user", "public.users"}));
  // In "public.users" the u right after p wins over the one starting "users": 7 + 9, then s after
  // six skipped characters adds 1 - 6, giving 11.
  EXPECT_EQ(held.search("pus"), (std::vector<std::pair<unsigned, int>>{{0, 15}, {1, 11}}));
}

TEST(FuzzyMatcher, LargeSetsSortStablyThroughTheRadixPasses) {
  Held held;
  std::vector<std::string> items;
  // Two scores arise, 72 for the "orders_" prefix and 45 behind the x, so long runs of ties are
  // interleaved in the input.
  for (int i = 0; i < 5000; ++i) items.push_back((i % 3 == 0 ? "orders_" : "xorders_") + std::to_string(i));
  ASSERT_TRUE(held.update(items));
  auto found = held.search("orders");
  ASSERT_EQ(found.size(), items.size());
  for (std::size_t i = 1; i < found.size(); ++i) {
    ASSERT_GE(found[i - 1].second, found[i].second);
    if (found[i - 1].second == found[i].second) {
      ASSERT_LT(found[i - 1].first, found[i].first);
    }
  }
  EXPECT_EQ(found[0].first, 0u);
  // The last place belongs to the highest index not divisible by 3; 4999 % 3 is 1, so that is 4999
  // itself.
  EXPECT_EQ(found.back().first, 4999u - (4999 % 3 == 0 ? 1 : 0));
}

TEST(FuzzyMatcher, TypingOnNarrowsAndGoingBackWidensAgain) {
  Held held;
  ASSERT_TRUE(held.update({"orders", "order_items", "Ordinal", "users", "ORDERS_2"}));
  const std::vector<std::pair<const char*, std::vector<unsigned>>> steps = {
      {"o", {0, 1, 2, 4}}, {"or", {0, 1, 2, 4}}, {"ors", {0, 4, 1}}, {"orsx", {}}, {"or", {0, 1, 2, 4}}, {"OR_2", {4}}, {"us", {3}},
  };
  // One matcher runs all steps, so "or" after "orsx" must bring back items the longer query had
  // dropped. For "ors" the scores are 14, 11 and 9 for items 0, 4 and 1.
  for (const auto& [query, expected] : steps) EXPECT_EQ(held.order(query), expected) << query;
  ASSERT_TRUE(held.update({"users", "orders"}));
  EXPECT_EQ(held.order("ors"), (std::vector<unsigned>{1}));
}

TEST(FuzzyMatcher, ClearingAndBadBuffersLeaveNoItems) {
  Held held;
  ASSERT_TRUE(held.update({"alpha", "beta"}));
  EXPECT_EQ(held.order("a").size(), 2u);
  fs::matcher_clear_items(held.get());
  EXPECT_TRUE(held.order("a").empty());
  // Two items announced, three in the buffer: refused, nothing held.
  std::memcpy(fs::matcher_input(held.get(), 5), "a\0b\0c", 5);
  EXPECT_FALSE(fs::matcher_update_items(held.get(), 5, 2));
  EXPECT_TRUE(held.order("a").empty());
  // The joined text has no bytes here; the count of 1 alone tells one empty item from no items.
  ASSERT_TRUE(held.update({""}));
  EXPECT_TRUE(held.order("a").empty());
  EXPECT_EQ(held.order("").size(), 1u);
}
