// Outside input: random bytes and random SQL-ish fragments through every
// command in every dialect must neither crash nor hang, and the results must
// keep their invariants.
#include <gtest/gtest.h>

#include <random>

#include <sql_text/commands.hpp>

#include "lexer_core.hpp"

namespace st = velmorine::sql_text;

namespace {

// The per-dialect loops in check_all and in the last two tests run over this array, so a dialect
// missing here gets no fuzzing at all.
constexpr st::Dialect kDialects[] = {
    st::Dialect::SQLite,     st::Dialect::PostgreSQL, st::Dialect::MySQL,
    st::Dialect::SqlServer,  st::Dialect::ClickHouse, st::Dialect::BigQuery,
    st::Dialect::Ansi,       st::Dialect::Databricks, st::Dialect::DuckDB,
};

// Openers such as a quote, a comment start or a dollar tag appear without their closers, and the
// lone bytes \xFF and \xC3 are not valid UTF-8. Random joins therefore reach both unterminated
// constructs and broken encodings.
constexpr std::string_view kFragments[] = {
    "SELECT", " ", "\n", "'", "\"", "`", "[", "]", "(", ")", ";", "--", "#", "/*", "*/", "/*!",
    "/*+", "$$", "$a$", "\\", "E'", "N'", "r'", "'''", "@", "@@", "::", ".", ",", "1", ".5",
    "x", "FROM", "WHERE", "CASE", "WHEN", "END", "AND", "DELETE", "INTO", "EXPLAIN", "ANALYZE",
    "WITH", "\xC3\xA9", "\xE2\x80\xA8", "\xFF", "\xC3", "\t", "\r", "{", "}", "?", "$1",
    "CREATE", "FUNCTION", "TRIGGER", "PROCEDURE", "BEGIN", "ATOMIC", "IF", "LOOP", "COPY", "STDIN",
    "\\.", "\\g", "\\copy", "\\\\", "\\;",
};

// COPY data is skipped by the splitter alone, so only without it does the
// splitter read the same tokens as a plain scan.
bool mentions_copy(std::string_view sql) {
  // Writing the bound as i + 4 <= size keeps texts shorter than four bytes out of the loop, where
  // size() - 4 would wrap around.
  for (std::size_t i = 0; i + 4 <= sql.size(); ++i) {
    std::string w(sql.substr(i, 4));
    // Setting bit 0x20 folds ASCII capitals, so 'C' (0x43) becomes 'c' (0x63). A hit inside a
    // longer word or a string also counts, which merely skips one comparison in check_all.
    for (char& c : w) c = static_cast<char>(c | 0x20);
    if (w == "copy") return true;
  }
  return false;
}

// A failed ASSERT returns from this helper only, so the calling test goes on with its next round.
void check_all(std::string_view sql) {
  for (st::Dialect d : kDialects) {
    auto tokens = st::tokenize(d, sql);
    if (tokens) {
      // tokens cover the input exactly, in order
      std::size_t at = 0;
      for (const auto& t : *tokens) {
        // This compares addresses, not characters: each token must be a view into sql itself,
        // starting where the one before ended. For "a b" the offsets are 0, 1 and 2, and at
        // finishes at 3.
        ASSERT_EQ(t.text.data(), sql.data() + at);
        ASSERT_FALSE(t.text.empty());
        at += t.text.size();
      }
      ASSERT_EQ(at, sql.size());
    }
    auto lenient = st::tokenize(d, sql, st::LexMode::Lenient);
    ASSERT_TRUE(lenient);
    auto positions = st::statements_position(d, sql);
    // the splitter reads PostgreSQL texts as psql scripts (meta-commands, COPY data)
    const bool script_lexes =
        static_cast<bool>(st::detail::lex(st::detail::statement_traits_of(d), sql, st::LexMode::Strict));
    // The check holds both ways: the splitter must succeed where the strict scan does and fail
    // where it fails.
    if (!mentions_copy(sql)) { ASSERT_EQ(static_cast<bool>(positions), script_lexes); }
    if (positions) {
      for (std::size_t i = 0; i < positions->size(); ++i) {
        const auto& p = (*positions)[i];
        ASSERT_GE(p.start_line, 1u);
        ASSERT_GE(p.start_column, 1u);
        ASSERT_LE(p.start_line, p.end_line);
        if (i + 1 == positions->size()) {
          ASSERT_EQ(p.end_column, st::kLastEndColumn);
        }
      }
    }
    (void)st::statement_readonly(d, sql);
    (void)st::minify(d, sql);
    const std::string one[] = {std::string(sql)};
    (void)st::ddl_type(d, one);
  }
  (void)st::format(sql);
}

}  // namespace

TEST(Fuzz, RandomBytes) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string sql(rng() % 64, '\0');
    for (char& c : sql) c = static_cast<char>(rng() & 0xFF);
    check_all(sql);
  }
}

TEST(Fuzz, RandomFragments) {
  std::mt19937 rng(54321);
  for (int round = 0; round < 1500; ++round) {
    std::string sql;
    const int n = static_cast<int>(rng() % 24);
    // Nothing is put between the fragments, so neighbours may fuse into new tokens, as "E'" does
    // after "x".
    for (int i = 0; i < n; ++i) sql += kFragments[rng() % std::size(kFragments)];
    check_all(sql);
  }
}

#include "lexer_core.hpp"
#include "support/token_sequence.hpp"

TEST(Fuzz, FormatAndMinifyKeepTokensOfRandomFragments) {
  namespace d = st::detail;
  std::mt19937 rng(777);
  for (int round = 0; round < 3000; ++round) {
    std::string sql;
    const int n = static_cast<int>(rng() % 20);
    for (int i = 0; i < n; ++i) {
      sql += kFragments[rng() % std::size(kFragments)];
      if (rng() % 2) sql += ' ';
    }
    // The formatter's own traits come first and the standard ones are the fallback, so both sides
    // of the comparison below are read by one set of rules.
    const auto& traits = d::lex(d::formatter_traits(), sql, st::LexMode::Strict)
                             ? d::formatter_traits()
                             : d::formatter_standard_traits();
    const bool complete = static_cast<bool>(d::lex(traits, sql, st::LexMode::Strict));
    const std::string once = st::format(sql);
    // When neither set of traits can scan the text, format still has to return, but its output is
    // not compared.
    if (complete) {
      ASSERT_EQ(st::testing::code_sequence(traits, once), st::testing::code_sequence(traits, sql))
          << "input: " << sql << "\noutput: " << once;
      if (sql.find('\\') == std::string::npos) {
        ASSERT_EQ(st::format(once), once) << "input: " << sql;
      }
    }
    for (st::Dialect dialect : kDialects) {
      const auto& dt = d::traits_of(dialect);
      if (!d::lex(dt, sql, st::LexMode::Strict)) continue;
      const std::string m = st::minify(dialect, sql);
      ASSERT_EQ(st::testing::code_statements(dt, m), st::testing::code_statements(dt, sql))
          << st::dialect_name(dialect) << " input: " << sql << "\noutput: " << m;
    }
  }
}

TEST(Fuzz, DeepNestingStaysLinear) {
  std::string parens(200000, '(');
  std::string explain;
  for (int i = 0; i < 50000; ++i) explain += "EXPLAIN ANALYZE ";
  explain += "SELECT 1";
  // The 300000 quotes are an even number: under plain quote doubling, the first opens, 149999
  // pairs follow and the last closes.
  for (const std::string& sql : {parens, explain, std::string(300000, '\'')}) {
    for (st::Dialect d : kDialects) {
      EXPECT_FALSE(st::statement_readonly(d, sql));
      // Output size is what gets bounded here, not time; the constant 64 leaves room for short
      // texts.
      EXPECT_LT(st::minify(d, sql).size(), 4 * sql.size() + 64);
      (void)st::statements_position(d, sql);
    }
    EXPECT_LT(st::format(sql).size(), 80 * sql.size() + 64);
  }
}
