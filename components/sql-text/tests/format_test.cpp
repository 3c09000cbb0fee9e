/*
 * Pins the exact text the SQL formatter produces, then checks general properties on a corpus of
 * scripts. The fixed cases compare whole strings, so every space and line break counts, including
 * for input that is not valid SQL. The corpus test has no expected text: it compares the code
 * tokens before and after formatting, and formats the result a second time.
 */
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

#include "formatter.hpp"
#include "support/corpus.hpp"
#include "support/token_sequence.hpp"

namespace st = velmorine::sql_text;

TEST(Format, LaysOutClausesListsAndBlocks) {
  const std::string_view sql =
      "select a, b, count(*) as n from users u left join orders o on o.user_id = u.id "
      "where u.active = true and o.total > 10 group by a, b having count(*) > 1 order by n desc "
      "limit 10; insert into t (a, b) values (1, 'x'), (2, 'y');"
      "select case when a = 1 then 'one' else 'many' end from t where x in (select id from u "
      "where name like 'a%' and deleted_at is null and created_at > now() - interval '1 day')";
  // The raw string opens right before SELECT, so no leading line break is expected. At its end the
  // first parenthesis closes the subquery and the second belongs to the literal. The input has no
  // space after its second semicolon, so the blank line there comes from the formatter.
  EXPECT_EQ(st::format(sql), R"(SELECT
  a,
  b,
  count(*) AS n
FROM
  users u
  LEFT JOIN orders o ON o.user_id = u.id
WHERE
  u.active = TRUE
  AND o.total > 10
GROUP BY
  a,
  b
HAVING
  count(*) > 1
ORDER BY
  n DESC
LIMIT
  10;

INSERT INTO
  t (a, b)
VALUES
  (1, 'x'),
  (2, 'y');

SELECT
  CASE
    WHEN a = 1 THEN 'one'
    ELSE 'many'
  END
FROM
  t
WHERE
  x IN (
    SELECT
      id
    FROM
      u
    WHERE
      name LIKE 'a%'
      AND deleted_at IS NULL
      AND created_at > now() - INTERVAL '1 day'
  ))");
}

TEST(Format, SmallCases) {
  struct Case { std::string_view sql; std::string_view expected; };
  // Blank input gives empty text, and unbalanced brackets or an unterminated string are still laid
  // out. The AND of BETWEEN stays on its line while the next AND starts a new one, and a keyword
  // after a dot keeps its case.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"select 1;", "SELECT\n  1;"},
      {"select 1; select 2", "SELECT\n  1;\n\nSELECT\n  2"},
      {"select x::int, t.*, -1, a - -1 from s.t", "SELECT\n  x::INT,\n  t.*,\n  -1,\n  a - -1\nFROM\n  s.t"},
      {"select t.select from t", "SELECT\n  t.select\nFROM\n  t"},
      {"select 1 -- c\n, 2", "SELECT\n  1 -- c\n,\n  2"},
      {"select /* a\n    b */ 1", "SELECT\n  /* a\n   b */\n  1"},
      {"limit 5, 10", "LIMIT\n  5, 10"},
      {"where a between 1 and 2 and b", "WHERE\n  a BETWEEN 1 AND 2\n  AND b"},
      {"not sql at all ((", "NOT SQL at ALL (\n  ("},
      {"select 'unterminated", "SELECT\n  'unterminated"},
      {"select a[1], f (x) from t", "SELECT\n  a[1],\n  f (x)\nFROM\n  t"},
  };
  for (const auto& c : cases) EXPECT_EQ(st::format(c.sql), c.expected) << c.sql;
}

TEST(Format, BackslashesAreEscapesUnlessTheTextOnlyLexesWithout) {
  EXPECT_EQ(st::format("select 'it\\'s', 'x'"), "SELECT\n  'it\\'s',\n  'x'");
  // With backslash escapes the first string would run on to the quote before x, leaving the last
  // quote unterminated; read without them, the text holds two complete strings.
  EXPECT_EQ(st::format("select 'C:\\', 'x'"), "SELECT\n  'C:\\',\n  'x'");
}

TEST(Format, SingleLineKeepsBreaksAfterSemicolonsAndLineComments) {
  const auto& traits = st::detail::formatter_traits();
  EXPECT_EQ(st::detail::format_sql(traits, "select a, b from t where x = 1; select 2", {.single_line = true}),
            "SELECT a, b FROM t WHERE x = 1;\n\nSELECT 2");
  // joining the next line onto a line comment would comment it out
  EXPECT_EQ(st::detail::format_sql(traits, "select a -- c\nfrom t", {.single_line = true}),
            "SELECT a -- c\nFROM t");
}

TEST(Format, KeepsTokensAndIsIdempotentOnRealScripts) {
  for (const auto& script : st::testing::corpus()) {
    // the reading of backslashes that format() chooses
    const auto& traits =
        st::detail::lex(st::detail::formatter_traits(), script.sql, st::LexMode::Strict)
            ? st::detail::formatter_traits()
            : st::detail::formatter_standard_traits();
    const std::string once = st::format(script.sql);
    // Both sides are read with the traits chosen from the input, so a backslash means the same
    // before and after.
    EXPECT_EQ(st::testing::code_sequence(traits, once), st::testing::code_sequence(traits, script.sql))
        << once;
    // Formatting text that is already formatted must change nothing.
    EXPECT_EQ(st::format(once), once);
  }
}
