// The five SQL statement utility commands of the SQL editor. None touches a
// connection, a file or any state; each works on the texts it is given.
//
// Wiring into the command table (all synchronous, run on the dispatching
// thread). Arguments are read in the order shown; `db` is read with
// connection_config::db_kind_from_value() (a string, or a one-key object
// whose value is null), whose error is the inner text of the argument error.
//
//   statement_readonly   {"db": name, "sql": text}
//       reply: true | false                       <- statement_readonly()
//   statements_position  {"db": name, "sql": text}
//       reply: packed bytes, one flat array of numbers: startLine, startColumn,
//              endLine, endColumn of each statement in turn (a long script has
//              tens of thousands); an empty array when there is no statement
//       error: the JSON value null (no text)      <- statements_position() failing
//   minify               {"db": name, "sql": text}
//       reply: text                               <- minify()
//   format               {"sql": text}            (a "db" member is ignored)
//       reply: text                               <- format()
//   ddl_type             {"db": name, "sqls": [text, ...]}
//       reply: {"table":bool,"suggest":bool}      <- ddl_type()
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <runtime/result.hpp>
#include <sql_text/dialect.hpp>
#include <sql_text/token.hpp>

namespace velmorine::sql_text {

// endColumn of the last statement: reaches the end of its line in the editor.
inline constexpr std::uint64_t kLastEndColumn = 9007199254740991ULL;  // 2^53 - 1

struct StatementPosition {
  std::uint64_t start_line;    // "startLine"
  std::uint64_t start_column;  // "startColumn"
  std::uint64_t end_line;      // "endLine"
  std::uint64_t end_column;    // "endColumn"
  friend bool operator==(const StatementPosition&, const StatementPosition&) = default;
};

// statements_position fails only when the text cannot be tokenized; the page
// receives JSON null, so the error carries no display text of its own.
struct StatementsPositionError {
  LexError lex;
};

struct DdlType {
  bool table = false;    // "table": databases, schemas, tables or views changed
  bool suggest = false;  // "suggest": functions, indexes or types changed
  friend bool operator==(const DdlType&, const DdlType&) = default;
};

// true when every statement of the text is of a read-only kind; false when
// one is not or the text does not parse. No statement at all gives true.
bool statement_readonly(Dialect dialect, std::string_view sql);

Result<std::vector<StatementPosition>, StatementsPositionError> statements_position(
    Dialect dialect, std::string_view sql);

// Each statement in canonical compact form followed by ";", joined by line
// feeds; text that does not parse goes through the formatter on one line.
std::string minify(Dialect dialect, std::string_view sql);

// The laid-out form of any text; never fails.
std::string format(std::string_view sql);

DdlType ddl_type(Dialect dialect, std::span<const std::string> sqls);
DdlType ddl_type(Dialect dialect, std::span<const std::string_view> sqls);

}  // namespace velmorine::sql_text
