#include "statement_shape.hpp"

#include <algorithm>
#include <initializer_list>

#include "keywords.hpp"

#include <runtime/ascii_case.hpp>

namespace velmorine::sql_text::detail {
namespace {

using Code = std::span<const Token* const>;

bool in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Upper-cased text of a plain word (empty for any other token). Keywords
// fit the small-string buffer, so this rarely allocates.
std::string upper_word(const Token* t) {
  if (t == nullptr || t->kind != TokenKind::Word || t->text.size() > 32) return {};
  return runtime::ascii_uppercase(t->text);
}

const Token* at(Code code, std::size_t i) { return i < code.size() ? code[i] : nullptr; }

bool is_kind(const Token* t, TokenKind k) { return t != nullptr && t->kind == k; }

bool is_name(const Token* t) {
  return t != nullptr && (t->kind == TokenKind::Word || t->kind == TokenKind::QuotedIdent);
}

// Statement words known to the recogniser; a statement starting with any
// other word does not parse.
bool is_statement_word(std::string_view w) {
  static constexpr std::string_view kWords[] = {
      "ALTER", "ANALYSE", "ANALYZE", "ATTACH", "BACKUP", "BEGIN", "BULK", "CACHE", "CALL",
      "CHECKPOINT", "CLOSE", "CLUSTER", "COMMENT", "COMMIT", "COPY", "CREATE", "DBCC",
      "DEALLOCATE", "DECLARE", "DELETE", "DENY", "DESC", "DESCRIBE", "DETACH", "DISCARD", "DO",
      "DROP", "END", "EXCHANGE", "EXEC", "EXECUTE", "EXPLAIN", "EXPORT", "FETCH", "FLUSH", "FROM",
      "GRANT", "IF", "IMPORT", "INSERT", "INSTALL", "KILL", "LISTEN", "LIST", "LOAD", "LOCK",
      "MERGE", "MOVE", "MSCK", "NOTIFY", "OPEN", "OPTIMIZE", "PIVOT", "PRAGMA", "PREPARE", "PRINT",
      "RAISERROR", "REFRESH", "REINDEX", "RELEASE", "RENAME", "REPAIR", "REPLACE", "RESET",
      "RESTORE", "RETURN", "REVOKE", "ROLLBACK", "SAVE", "SAVEPOINT", "SELECT", "SET", "SHOW",
      "SHUTDOWN", "START", "SUMMARIZE", "SYSTEM", "TABLE", "THROW", "TRUNCATE", "UNCACHE",
      "UNDROP", "UNLISTEN", "UNLOCK", "UNPIVOT", "UPDATE", "UPSERT", "USE", "VACUUM", "VALUES",
      "WAITFOR", "WATCH", "WHILE", "WITH",
  };
  // Once per statement: the first byte rules out most words before their
  // whole text is compared.
  return std::find_if(std::begin(kWords), std::end(kWords), [w](std::string_view k) {
           return k.size() == w.size() && k.front() == w.front() && k == w;
         }) != std::end(kWords);
}

bool is_query_word(std::string_view w) { return in(w, {"SELECT", "WITH", "VALUES", "TABLE"}); }

// Index of the first token after any leading opening parentheses.
std::size_t skip_open_parens(Code code) {
  std::size_t i = 0;
  while (is_kind(at(code, i), TokenKind::LParen)) ++i;
  return i;
}

bool starts_query(Code code) {
  const std::size_t i = skip_open_parens(code);
  return is_query_word(upper_word(at(code, i)));
}

bool starts_statement(Code code) {
  if (code.empty()) return false;
  if (code[0]->kind == TokenKind::LParen) return starts_query(code);
  return is_statement_word(upper_word(code[0]));
}

// Words that change data wherever they stand in a statement, such as the
// data-modifying parts of WITH queries.
bool is_data_change_word(Code code, std::size_t i, Dialect dialect) {
  const std::string w = upper_word(code[i]);
  if (!in(w, {"INSERT", "UPDATE", "DELETE", "MERGE", "UPSERT", "REPLACE", "TRUNCATE"})) return false;
  const Token* next = at(code, i + 1);
  // the functions REPLACE(s, a, b) and TRUNCATE(x, d), and MySQL's
  // INSERT(s, pos, len, t); no statement continues with "(" after them
  // (SQL Server has no INSERT function, and there INSERT (...) would be a
  // statement's column list)
  if (is_kind(next, TokenKind::LParen)) {
    if (w == "REPLACE" || w == "TRUNCATE") return false;
    if (w == "INSERT" && dialect != Dialect::SqlServer) return false;
  }
  // row locks: FOR UPDATE, FOR NO KEY UPDATE
  if (w == "UPDATE" && i > 0 && in(upper_word(code[i - 1]), {"FOR", "KEY"})) return false;
  return true;
}

// SQL Server runs a batch of statements that need no separator, so a query
// followed by any statement word is two statements. These are the words that
// can start one (its reserved statement words and the few unreserved ones).
bool is_sqlserver_statement_word(Code code, std::size_t i) {
  const std::string w = upper_word(code[i]);
  static constexpr std::string_view kWords[] = {
      "ADD", "ALTER", "BACKUP", "BEGIN", "BREAK", "BULK", "CHECKPOINT", "CLOSE", "COMMIT",
      "CONTINUE", "CREATE", "DBCC", "DEALLOCATE", "DECLARE", "DENY", "DISABLE", "DROP", "DUMP",
      "ENABLE", "EXEC", "EXECUTE", "GO", "GOTO", "GRANT", "IF", "KILL", "LOAD", "MOVE", "OPEN",
      "PRINT", "RAISERROR", "READTEXT", "RECEIVE", "RECONFIGURE", "RESTORE", "RETURN", "REVERT",
      "REVOKE", "ROLLBACK", "SAVE", "SEND", "SET", "SETUSER", "SHUTDOWN", "THROW", "UPDATETEXT",
      "USE", "WAITFOR", "WHILE", "WRITETEXT",
  };
  if (std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords)) return true;
  if (w == "FETCH") {
    // OFFSET ... FETCH NEXT n ROWS ONLY is part of a query; FETCH NEXT FROM c is a statement
    const std::string n1 = upper_word(at(code, i + 1));
    const std::string n2 = upper_word(at(code, i + 2));
    return !(in(n1, {"FIRST", "NEXT"}) && !in(n2, {"FROM", "IN"}));
  }
  return false;
}

// True when no token of the code changes data or, in SQL Server, starts a
// statement of its own. Words after a "." are names, never keywords.
bool no_hidden_writes(Dialect dialect, Code code, std::size_t from) {
  for (std::size_t i = from; i < code.size(); ++i) {
    if (code[i]->kind != TokenKind::Word) continue;
    if (i > 0 && code[i - 1]->kind == TokenKind::Dot) continue;
    if (is_data_change_word(code, i, dialect)) return false;
    if (dialect == Dialect::SqlServer && is_sqlserver_statement_word(code, i)) return false;
  }
  return true;
}

// A query reads only when nothing in it changes data and it has no INTO: a
// SELECT ... INTO creates a table, MySQL's INTO OUTFILE/DUMPFILE writes a
// file (MySQL's INTO @variable only sets session variables).
bool query_is_readonly(Dialect dialect, Code code) {
  if (!starts_query(code)) return false;
  if (!no_hidden_writes(dialect, code, 0)) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (!word_is(code[i], "INTO")) continue;
    if (i > 0 && code[i - 1]->kind == TokenKind::Dot) continue;
    if (dialect != Dialect::MySQL) return false;
    const std::string next = upper_word(at(code, i + 1));
    if (in(next, {"OUTFILE", "DUMPFILE"})) return false;
  }
  return true;
}

// A dotted object name from position i; returns the index after it, or i
// when there is none.
std::size_t skip_object_name(Code code, std::size_t i) {
  if (!is_name(at(code, i)) && !is_kind(at(code, i), TokenKind::String)) return i;
  ++i;
  while (is_kind(at(code, i), TokenKind::Dot) && is_name(at(code, i + 1))) i += 2;
  return i;
}

// OPEN c, CLOSE c | ALL, FETCH [direction] [count] [FROM | IN] c [INTO vars].
bool cursor_is_readonly(Dialect dialect, Code code) {
  if (code.size() < 2) return false;
  for (std::size_t i = 1; i < code.size(); ++i) {
    const Token* t = code[i];
    switch (t->kind) {
      case TokenKind::Word: {
        const std::string_view kw = lookup_keyword(t->text);
        if (!kw.empty() && !in(kw, {"NEXT", "PRIOR", "FIRST", "LAST", "ABSOLUTE", "RELATIVE",
                                    "FORWARD", "BACKWARD", "ALL", "FROM", "IN", "INTO", "GLOBAL"}))
          return false;
        break;
      }
      case TokenKind::QuotedIdent:
      case TokenKind::Number:
      case TokenKind::Variable:
      case TokenKind::Comma:
      case TokenKind::Dot:
        break;
      case TokenKind::Operator:
        if (t->text != "-" && t->text != "+") return false;
        break;
      default:
        return false;
    }
  }
  return no_hidden_writes(dialect, code, 1);
}

// SHOW followed by words: the listed SHOW forms and SHOW <variable>.
bool show_is_readonly(Dialect dialect, Code code) {
  if (code.size() < 2 || !is_name(code[1])) return false;
  return no_hidden_writes(dialect, code, 1);
}

// USE [DATABASE | SCHEMA | CATALOG | WAREHOUSE | ROLE] name
bool use_is_readonly(Dialect dialect, Code code) {
  std::size_t i = 1;
  if (in(upper_word(at(code, i)), {"DATABASE", "SCHEMA", "CATALOG", "WAREHOUSE", "ROLE"}) &&
      is_name(at(code, i + 1)))
    ++i;
  const std::size_t after = skip_object_name(code, i);
  if (after == i || after != code.size()) return false;
  return no_hidden_writes(dialect, code, 1);
}

// A table name, optionally followed by one column name or pattern.
bool is_table_reference(Code code, std::size_t i) {
  const std::size_t after = skip_object_name(code, i);
  if (after == i) return false;
  if (after == code.size()) return true;
  return after + 1 == code.size() &&
         (is_name(code[after]) || code[after]->kind == TokenKind::String);
}

// DESCRIBE | DESC [TABLE | EXTENDED | FORMATTED] table [column], or a
// DESCRIBE of a query.
bool describe_is_readonly(Dialect dialect, Code code) {
  std::size_t i = 1;
  while (in(upper_word(at(code, i)), {"TABLE", "EXTENDED", "FORMATTED", "DETAIL"}) &&
         i + 1 < code.size())
    ++i;
  const Code rest = code.subspan(std::min(i, code.size()));
  if (starts_query(rest)) return query_is_readonly(dialect, rest);
  if (!is_table_reference(code, i)) return false;
  return no_hidden_writes(dialect, code, 1);
}

bool is_explain_option_word(std::string_view w) {
  return in(w, {"ANALYZE", "ANALYSE", "VERBOSE", "QUERY", "PLAN", "ESTIMATE", "EXTENDED", "COST",
                "CODEGEN", "FORMATTED", "LOGICAL", "DISTRIBUTED", "IO", "VALIDATE", "AST",
                "SYNTAX", "PIPELINE", "TREE", "PARTITIONS", "FORMAT", "SUMMARY", "MEMORY",
                "SETTINGS", "GENERIC_PLAN", "WAL", "COSTS", "BUFFERS", "TIMING"});
}

// EXPLAIN [options] statement, or EXPLAIN table. The options may be words
// (ANALYZE, VERBOSE, QUERY PLAN, ESTIMATE, FORMAT JSON, FORMAT=TREE, key=value
// settings) or a parenthesised list. Only an ANALYZE runs the statement, so
// then the statement itself must be read-only; otherwise it is only planned.
bool is_readonly_at_depth(Dialect dialect, Code code, int depth);

bool explain_is_readonly(Dialect dialect, Code code, int depth) {
  std::size_t i = 1;
  bool analyze = false;
  bool any_option = false;
  while (i < code.size()) {
    const Token* t = code[i];
    if (t->kind == TokenKind::LParen && !starts_query(code.subspan(i))) {
      // (ANALYZE, COSTS OFF, FORMAT JSON ...)
      std::size_t depth = 0;
      for (; i < code.size(); ++i) {
        if (code[i]->kind == TokenKind::LParen) ++depth;
        else if (code[i]->kind == TokenKind::RParen && --depth == 0) break;
        else if (word_is(code[i], "ANALYZE") || word_is(code[i], "ANALYSE")) analyze = true;
      }
      ++i;
      any_option = true;
      continue;
    }
    const std::string w = upper_word(t);
    if (w.empty() || !is_explain_option_word(w)) break;
    if (w == "ANALYZE" || w == "ANALYSE") analyze = true;
    any_option = true;
    ++i;
    if (w == "FORMAT") {
      if (is_kind(at(code, i), TokenKind::Operator) && code[i]->text == "=") ++i;
      if (is_name(at(code, i)) && !is_statement_word(upper_word(at(code, i)))) ++i;
    }
    // ClickHouse settings after the kind: key = value [, ...]
    while (is_name(at(code, i)) && is_kind(at(code, i + 1), TokenKind::Operator) &&
           code[i + 1]->text == "=" && at(code, i + 2) != nullptr) {
      i += 3;
      if (is_kind(at(code, i), TokenKind::Comma)) ++i;
    }
  }
  const Code inner = code.subspan(std::min(i, code.size()));
  if (inner.empty()) return false;
  if (!any_option && is_table_reference(code, i) && !starts_statement(inner))
    return no_hidden_writes(dialect, code, 1);
  if (!starts_statement(inner)) return false;
  if (analyze) return is_readonly_at_depth(dialect, inner, depth + 1);
  return true;
}

// LIST of a stage's files: LIST @stage [PATTERN = '...'] or LIST 'path'.
bool list_is_readonly(Dialect dialect, Code code) {
  if (code.size() < 2) return false;
  const Token* t = code[1];
  if (t->kind != TokenKind::String && t->kind != TokenKind::Variable && !is_name(t) &&
      !(t->kind == TokenKind::Operator && t->text.starts_with("@")))
    return false;
  for (std::size_t i = 1; i < code.size(); ++i)
    if (code[i]->kind == TokenKind::LParen || code[i]->kind == TokenKind::Semicolon) return false;
  return no_hidden_writes(dialect, code, 1);
}

}  // namespace

bool word_is(const Token* token, std::string_view upper) {
  return token != nullptr && token->kind == TokenKind::Word && runtime::ascii_iequals(token->text, upper);
}

std::vector<Segment> split_segments(std::span<const Token> tokens) {
  std::vector<Segment> out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == TokenKind::Semicolon) {
      out.push_back({begin, i});
      begin = i + 1;
    }
  }
  if (begin < tokens.size()) out.push_back({begin, tokens.size()});
  return out;
}

std::vector<const Token*> code_tokens(std::span<const Token> tokens, Segment segment) {
  std::vector<const Token*> out;
  code_tokens(tokens, segment, out);
  return out;
}

void code_tokens(std::span<const Token> tokens, Segment segment, std::vector<const Token*>& out) {
  out.clear();
  for (std::size_t i = segment.begin; i < segment.end; ++i)
    if (!is_whitespace(tokens[i].kind)) out.push_back(&tokens[i]);
}

bool balanced(std::span<const Token* const> code) {
  std::vector<TokenKind> stack;
  for (const Token* t : code) {
    switch (t->kind) {
      case TokenKind::LParen:
      case TokenKind::LBracket:
      case TokenKind::LBrace:
        stack.push_back(t->kind);
        break;
      case TokenKind::RParen:
      case TokenKind::RBracket:
      case TokenKind::RBrace: {
        const TokenKind open = t->kind == TokenKind::RParen     ? TokenKind::LParen
                               : t->kind == TokenKind::RBracket ? TokenKind::LBracket
                                                                : TokenKind::LBrace;
        if (stack.empty() || stack.back() != open) return false;
        stack.pop_back();
        break;
      }
      default:
        break;
    }
  }
  return stack.empty();
}

bool parses(std::span<const Token* const> code) { return starts_statement(code) && balanced(code); }

bool is_readonly_statement(Dialect dialect, std::span<const Token* const> code) {
  return is_readonly_at_depth(dialect, code, 0);
}

namespace {

// EXPLAIN ANALYZE EXPLAIN ANALYZE ... nests; beyond a sane depth the answer
// is "not read-only" rather than a deep recursion.
constexpr int kMaxExplainDepth = 16;

bool is_readonly_at_depth(Dialect dialect, Code code, int depth) {
  if (depth > kMaxExplainDepth || !parses(code)) return false;
  if (starts_query(code)) return query_is_readonly(dialect, code);
  const std::string w = upper_word(code[0]);
  if (in(w, {"OPEN", "CLOSE", "FETCH"})) return cursor_is_readonly(dialect, code);
  if (w == "SHOW") return show_is_readonly(dialect, code);
  if (w == "USE") return use_is_readonly(dialect, code);
  if (w == "DESCRIBE" || w == "DESC") return describe_is_readonly(dialect, code);
  if (w == "EXPLAIN") return explain_is_readonly(dialect, code, depth);
  if (w == "LIST") return list_is_readonly(dialect, code);
  return false;
}

}  // namespace

}  // namespace velmorine::sql_text::detail
