/*
 * Decides how the formatter treats an unquoted word by looking for the longest known phrase that
 * starts there. The word lists are split and grouped by first word into a table built on first
 * use, so a lookup hashes one word and then tests only the few phrases sharing it. The answer
 * carries a layout class and the index of the phrase's last token, which the formatter uses to
 * merge those tokens into one and skip past them.
 */
#include "formatter_words.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "keywords.hpp"

#include <runtime/ascii_case.hpp>

namespace velmorine::sql_text::detail {
namespace {

struct Phrase {
  std::vector<std::string_view> words;  // upper case, first word included
  WordClass cls;
};

// Entries must be upper case with single blanks: the first word is looked up in upper case, and
// split_words cuts at each blank. The layout also compares the text with "LIMIT", which keeps the
// comma of LIMIT 5, 10 from breaking the line.
constexpr std::string_view kTopLevel[] = {
    "ADD", "AFTER", "ALTER COLUMN", "ALTER TABLE", "DELETE FROM", "EXCEPT", "FETCH FIRST",
    "FETCH NEXT", "FROM", "GROUP BY", "HAVING", "INSERT INTO", "INSERT", "LIMIT", "MODIFY",
    "OFFSET", "ORDER BY", "QUALIFY", "REPLACE INTO", "RETURNING", "SELECT", "SET CURRENT SCHEMA",
    "SET SCHEMA", "SET", "UPDATE", "VALUES", "WHERE", "WINDOW",
};
constexpr std::string_view kTopLevelNoIndent[] = {
    "INTERSECT", "INTERSECT ALL", "INTERSECT DISTINCT", "MINUS", "UNION", "UNION ALL",
    "UNION DISTINCT", "EXCEPT ALL", "EXCEPT DISTINCT",
};
// The layout tests for the AND of a BETWEEN range only among words of this class, so moving AND to
// another list would break that pairing.
constexpr std::string_view kNewline[] = {
    "AND", "CROSS APPLY", "CROSS JOIN", "ELSE", "FULL JOIN", "FULL OUTER JOIN", "INNER JOIN",
    "JOIN", "LEFT JOIN", "LEFT OUTER JOIN", "NATURAL JOIN", "OR", "OUTER APPLY", "OUTER JOIN",
    "RIGHT JOIN", "RIGHT OUTER JOIN", "WHEN", "XOR",
};
// Reserved words outside the lists above; they are upper-cased in place.
constexpr std::string_view kReserved[] = {
    "ACCESSIBLE", "ACTION", "AGAINST", "AGGREGATE", "ALGORITHM", "ALL", "ALTER", "ANALYSE",
    "ANALYZE", "ANY", "ARRAY", "AS", "ASC", "AUTOCOMMIT", "AUTO_INCREMENT", "BACKUP", "BEGIN",
    "BETWEEN", "BIGINT", "BINARY", "BOOLEAN", "BOTH", "BY", "CASCADE", "CAST", "CHANGE",
    "CHARACTER", "CHARSET", "CHECK", "CHECKSUM", "COLLATE", "COLLATION", "COLUMN", "COLUMNS",
    "COMMENT", "COMMIT", "COMMITTED", "CONSTRAINT", "CONTAINS", "CONVERT", "CREATE", "CROSS",
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DATABASE", "DATABASES",
    "DAY", "DECIMAL", "DECLARE", "DEFAULT", "DEFINER", "DELAYED", "DELETE", "DESC", "DESCRIBE",
    "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV", "DO", "DROP", "DUMPFILE", "DUPLICATE",
    "DYNAMIC", "ENGINE", "ESCAPE", "ESCAPED", "EVENTS", "EXEC", "EXECUTE", "EXISTS", "EXPLAIN",
    "EXTENDED", "FALSE", "FIELDS", "FIRST", "FOLLOWING", "FOR", "FORCE", "FOREIGN", "FULL",
    "FULLTEXT", "FUNCTION", "GLOBAL", "GRANT", "GRANTS", "HIGH_PRIORITY", "HOUR", "IF", "IGNORE",
    "ILIKE", "IN", "INDEX", "INDEXES", "INFILE", "INNER", "INT", "INTEGER", "INTERVAL", "INTO",
    "INVOKER", "IS", "ISOLATION", "KEY", "KEYS", "KILL", "LATERAL", "LEADING", "LEFT", "LEVEL",
    "LIKE", "LINES", "LOAD", "LOCAL", "LOCK", "LOW_PRIORITY", "MATCH", "MATERIALIZED", "MERGE",
    "MINUTE", "MODE", "MONTH", "NAMES", "NATURAL", "NOT", "NULL", "NULLS", "ON", "ONLY", "OPEN",
    "OPTIMIZE", "OPTION", "OPTIONALLY", "OUTER", "OUTFILE", "OVER", "PARTITION", "PARTITIONS",
    "PASSWORD", "PRECEDING", "PRIMARY", "PRIVILEGES", "PROCEDURE", "PROCESSLIST", "PURGE",
    "RANGE", "READ", "RECURSIVE", "REFERENCES", "REGEXP", "RENAME", "REPEATABLE", "REPLACE",
    "RESET", "RESTRICT", "RETURN", "RETURNS", "REVOKE", "RIGHT", "RLIKE", "ROLLBACK", "ROW",
    "ROWS", "SCHEMA", "SECOND", "SECURITY", "SERIALIZABLE", "SESSION", "SHARE", "SHOW",
    "SHUTDOWN", "SOME", "SQL", "START", "STRAIGHT_JOIN", "TABLE", "TABLES", "TEMPORARY",
    "TERMINATED", "THEN", "TIES", "TO", "TOP", "TRAILING", "TRANSACTION", "TRIGGER", "TRUE",
    "TRUNCATE", "UNBOUNDED", "UNCOMMITTED", "UNIQUE", "UNLOCK", "UNSIGNED", "USE", "USING",
    "VARCHAR", "VARIABLES", "VIEW", "WITH", "WITHIN", "WITHOUT", "WORK", "WRITE", "YEAR",
};

// "GROUP BY" has size 8: the first pass takes 0 to 5 and moves start to 6, the second finds no
// blank, takes "BY" and sets start to 9, which ends the loop. Even an empty phrase yields one
// (empty) word, so words[0] exists for the caller.
std::vector<std::string_view> split_words(std::string_view phrase) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= phrase.size()) {
    const std::size_t sp = phrase.find(' ', start);
    const std::size_t end = sp == std::string_view::npos ? phrase.size() : sp;
    out.push_back(phrase.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

struct PhraseTable {
  // Keys and phrase words are views into the string literals above, so they stay valid for the
  // whole run.
  std::unordered_map<std::string_view, std::vector<Phrase>> by_first;
  PhraseTable() {
    auto add = [&](std::span<const std::string_view> list, WordClass cls) {
      for (auto p : list) {
        auto words = split_words(p);
        // The map slot is chosen from words[0] before words is moved from, since C++17 evaluates
        // the object of a call before its arguments.
        by_first[words[0]].push_back({std::move(words), cls});
      }
    };
    add(kTopLevel, WordClass::TopLevel);
    add(kTopLevelNoIndent, WordClass::TopLevelNoIndent);
    add(kNewline, WordClass::Newline);
    add(kReserved, WordClass::Reserved);
    // The formatter turns these two into opening and closing parentheses marked as a case block.
    by_first["CASE"].push_back({{"CASE"}, WordClass::OpenBlock});
    by_first["END"].push_back({{"END"}, WordClass::CloseBlock});
    // longest phrase first
    for (auto& [_, phrases] : by_first)
      std::stable_sort(phrases.begin(), phrases.end(),
                       [](const Phrase& a, const Phrase& b) { return a.words.size() > b.words.size(); });
  }
};

const PhraseTable& phrases() {
  static const PhraseTable t;
  return t;
}

}  // namespace

WordMatch classify_word(std::span<const Token> tokens, std::size_t i) {
  const Token& first = tokens[i];
  // The longest first word in the lists, CURRENT_TIMESTAMP, has 17 characters, so this only spares
  // long names the upper-casing and lookup. A longer entry would need a higher limit.
  if (first.text.size() > 24) return {WordClass::Plain, i};
  const std::string upper = runtime::ascii_uppercase(first.text);
  const auto& table = phrases().by_first;
  auto it = table.find(upper);
  if (it == table.end()) return {WordClass::Plain, i};
  // For LEFT the order is LEFT OUTER JOIN, LEFT JOIN, then LEFT alone; a shorter phrase tried
  // first would hide the longer ones.
  for (const Phrase& p : it->second) {
    std::size_t at = i;
    bool ok = true;
    for (std::size_t w = 1; w < p.words.size(); ++w) {
      // Exactly one blank token must separate the words, so a comment between GROUP and BY
      // prevents the match. The formatter steps through the phrase two tokens at a time and relies
      // on this.
      if (at + 2 >= tokens.size() || tokens[at + 1].kind != TokenKind::Blank ||
          tokens[at + 2].kind != TokenKind::Word || !runtime::ascii_iequals(tokens[at + 2].text, p.words[w])) {
        ok = false;
        break;
      }
      at += 2;
    }
    if (ok) return {p.cls, at};
  }
  // Reached when a word only begins longer phrases, such as ORDER without BY.
  return {WordClass::Plain, i};
}

}  // namespace velmorine::sql_text::detail
