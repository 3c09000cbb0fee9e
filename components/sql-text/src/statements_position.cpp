// Where each statement of a text begins and ends, for running the statement
// under the cursor. Tokens are looked at as they are scanned and never kept:
// only token kinds are compared and four numbers copied per statement, so
// memory follows the number of statements, not the length of the text.
//
// A statement ends where the engine's own client would send it: the
// dialect's rules (statement_bounds.hpp) say which semicolons end one. In a
// PostgreSQL script psql's meta-commands and COPY data are not SQL: they
// belong to no statement, and \g and its kin end the statement before them.
#include <runtime/ascii_case.hpp>
#include <sql_text/commands.hpp>

#include <type_traits>

#include "scanner.hpp"
#include "statement_bounds.hpp"

namespace velmorine::sql_text {
namespace {

namespace bounds = detail::bounds;

// The name of a psql meta-command: what follows the backslash up to a blank
// or the next backslash.
std::string_view meta_command_name(std::string_view text) {
  std::size_t n = 1;
  while (n < text.size() && text[n] != ' ' && text[n] != '\t' && text[n] != '\r' && text[n] != '\\') ++n;
  return text.substr(1, n - 1);
}

// Meta-commands that send the query buffer as it stands.
bool sends_query_buffer(std::string_view name) {
  for (std::string_view sending : {"g", "gx", "gset", "gexec", "gdesc", "crosstabview", "watch"})
    if (name == sending) return true;
  return false;
}

// \copy ... from stdin reads its data from the script's next lines, as COPY
// FROM STDIN does.
bool copies_from_script(std::string_view text) {
  std::string_view previous;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    const std::string_view word = text.substr(start, i - start);
    if (runtime::ascii_iequals(previous, "from") && runtime::ascii_iequals(word, "stdin")) return true;
    previous = word;
  }
  return false;
}

template <class Rules>
struct PositionSink {
  static constexpr bool kPsql = std::is_same_v<Rules, bounds::PsqlRules>;

  std::vector<StatementPosition> out;
  Rules rules;
  bool have_code = false;  // a code token in the segment
  Location first_start;    // of the segment's first code token
  Location last_end;       // of its last one so far
  std::size_t segment_tokens = 0;
  bool meta_copy = false;  // a \copy ... from stdin just ended

  bool take(const Token& t) {
    ++segment_tokens;
    if (is_whitespace(t.kind)) return true;
    if constexpr (kPsql) {
      if (t.kind == TokenKind::MetaCommand) {
        meta_command(t.text);
        return true;
      }
      if (t.kind == TokenKind::CopyData) return true;
    }
    if (!have_code) first_start = t.start;
    have_code = true;
    last_end = t.end;
    if (rules.ends_statement(t)) close_segment(segment_tokens == 1);
    return true;
  }

  void meta_command(std::string_view text) {
    const std::string_view name = meta_command_name(text);
    if (name == "copy" && copies_from_script(text)) meta_copy = true;
    if (have_code && sends_query_buffer(name)) {
      rules.end_statement();
      close_segment(false);
    }
  }

  bool copy_data_follows()
    requires kPsql
  {
    const bool from_meta = meta_copy;
    meta_copy = false;
    return rules.copy_data_follows() || from_meta;
  }

  // A segment that is exactly one semicolon token forms no statement, and
  // neither does one with nothing but whitespace.
  void close_segment(bool lone_semicolon) {
    if (!lone_semicolon && have_code)
      out.push_back({first_start.line, first_start.column, last_end.line, last_end.column});
    have_code = false;
    segment_tokens = 0;
  }
};

template <class Rules>
Result<std::vector<StatementPosition>, StatementsPositionError> positions_with(Dialect dialect, std::string_view sql,
                                                                               Rules rules) {
  PositionSink<Rules> sink{.rules = rules};
  if (auto r = detail::scan(detail::statement_traits_of(dialect), sql, LexMode::Strict, sink); !r)
    return fail(StatementsPositionError{r.error()});
  if (sink.segment_tokens > 0) sink.close_segment(false);
  if (!sink.out.empty()) sink.out.back().end_column = kLastEndColumn;
  return std::move(sink.out);
}

}  // namespace

Result<std::vector<StatementPosition>, StatementsPositionError> statements_position(
    Dialect dialect, std::string_view sql) {
  switch (dialect) {
    case Dialect::PostgreSQL: return positions_with(dialect, sql, bounds::PsqlRules{});
    case Dialect::SQLite: return positions_with(dialect, sql, bounds::SqliteRules{.sql = sql});
    case Dialect::MySQL: return positions_with(dialect, sql, bounds::MysqlRules{});
    default: return positions_with(dialect, sql, bounds::PlainRules{});
  }
}

}  // namespace velmorine::sql_text
