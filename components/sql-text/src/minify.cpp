// Minify: each statement rendered in one canonical compact form, comments
// dropped, reserved words in upper case. The rendering only joins tokens
// where no space cannot change how the text is read back (never two
// operators, never a number against a dot), so the token sequence stays the
// same. Text the recogniser does not accept goes through the formatter on
// one line instead.
#include <sql_text/commands.hpp>

#include "formatter.hpp"
#include "lexer_core.hpp"
#include "keywords.hpp"
#include "statement_shape.hpp"

namespace velmorine::sql_text {
namespace {

using detail::Segment;

bool is_blank_text(std::string_view sql) {
  for (std::size_t i = 0; i < sql.size();) {
    std::size_t len;
    if (!detail::is_unicode_space(detail::decode_utf8(sql, i, len))) return false;
    i += len;
  }
  return true;
}

// Reserved words that cannot be bare names in any of the dialects, so
// upper-casing them never renames a table or column, even where names are
// case-sensitive (ClickHouse, MySQL tables).
bool is_canonical_keyword(std::string_view upper) {
  static constexpr std::string_view kWords[] = {
      "ALL", "AND", "AS", "BETWEEN", "BY", "CASE", "CAST", "CREATE", "CROSS", "DELETE", "DISTINCT",
      "DROP", "ELSE", "EXCEPT", "EXISTS", "FALSE", "FROM", "FULL", "GROUP", "HAVING", "IN",
      "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "LIKE", "LIMIT", "NATURAL", "NOT",
      "NULL", "ON", "OR", "ORDER", "OUTER", "SELECT", "SET", "TABLE", "THEN", "TRUE", "UNION",
      "UPDATE", "USING", "VALUES", "WHEN", "WHERE", "WITH",
  };
  for (auto w : kWords)
    if (w == upper) return true;
  return false;
}

bool is_namelike(const Token* t) {
  return t->kind == TokenKind::Word || t->kind == TokenKind::QuotedIdent;
}

bool adjacent_in_source(const Token* a, const Token* b) {
  return a->text.data() + a->text.size() == b->text.data();
}

bool is_sign(const Token* t) {
  return t->kind == TokenKind::Operator && (t->text == "-" || t->text == "+");
}

// A sign that stands where an operand is expected is unary.
bool is_unary_sign(const Token* prev, const Token* t) {
  if (!is_sign(t)) return false;
  if (prev == nullptr) return true;
  switch (prev->kind) {
    case TokenKind::Operator:
    case TokenKind::LParen:
    case TokenKind::LBracket:
    case TokenKind::Comma:
      return true;
    case TokenKind::Word:
      return is_canonical_keyword(detail::ascii_upper(prev->text));
    default:
      return false;
  }
}

// Keywords that are written in upper case even right before "(": they are
// never function names. Other words before "(" may be functions whose names
// are case-sensitive (ClickHouse's and(), MySQL's insert()), so they keep
// their spelling.
bool is_keyword_before_paren(std::string_view upper) {
  static constexpr std::string_view kWords[] = {
      "AS", "BY", "DISTINCT", "EXCEPT", "EXISTS", "FROM", "IN", "INTERSECT", "INTO", "JOIN",
      "ON", "SELECT", "TABLE", "UNION", "USING", "VALUES", "WHERE", "WITH", "ALL", "THEN",
      "ELSE", "WHEN", "HAVING", "LIKE", "IS", "CAST",
  };
  for (auto w : kWords)
    if (w == upper) return true;
  return false;
}

// How a word is written: reserved words in upper case, names as written.
std::string word_text(const Token* t, const Token* prev, const Token* next, bool& keyword) {
  keyword = false;
  if (t->kind != TokenKind::Word || t->text.size() > 16 ||
      (prev != nullptr && prev->kind == TokenKind::Dot))
    return std::string(t->text);
  std::string upper = detail::ascii_upper(t->text);
  const bool before_paren = next != nullptr && next->kind == TokenKind::LParen;
  if (is_canonical_keyword(upper) && (!before_paren || is_keyword_before_paren(upper))) {
    keyword = true;
    return upper;
  }
  return std::string(t->text);
}

// Whether the two neighbouring tokens may be written without a blank.
bool join_without_space(const Token* before_a, const Token* a, bool a_is_keyword, const Token* b) {
  const TokenKind ak = a->kind, bk = b->kind;
  if (ak == TokenKind::ExecCommentOpen || bk == TokenKind::ExecCommentClose) return false;
  if (bk == TokenKind::Comma || bk == TokenKind::RParen || bk == TokenKind::RBracket) return true;
  if (ak == TokenKind::LParen || ak == TokenKind::LBracket) return true;
  if (bk == TokenKind::Dot)
    return is_namelike(a) || ak == TokenKind::RParen || ak == TokenKind::RBracket;
  if (ak == TokenKind::Dot)
    return is_namelike(b) || (bk == TokenKind::Operator && b->text == "*");
  if (bk == TokenKind::LParen || bk == TokenKind::LBracket) {
    if (a_is_keyword && !detail::iequals(a->text, "CAST")) return false;  // IN (1, 2); CAST(x AS t)
    return is_namelike(a) || ak == TokenKind::RParen || ak == TokenKind::RBracket;
  }
  const bool a_cast = ak == TokenKind::Operator && a->text == "::";
  const bool b_cast = bk == TokenKind::Operator && b->text == "::";
  if (a_cast) return !detail::is_operator_byte(b->text.front());
  if (b_cast) return !detail::is_operator_byte(a->text.back());
  // -1 stays -1 when it was written so; never next to another operator
  if (is_unary_sign(before_a, a) && adjacent_in_source(a, b) && bk != TokenKind::Operator &&
      bk != TokenKind::Other)
    return true;
  return false;
}

// The tokens kept in canonical form: code plus the comments that carry
// meaning (optimiser hints and the markers of MySQL executable comments).
std::vector<const Token*> rendered_tokens(std::span<const Token> tokens, Segment seg) {
  std::vector<const Token*> out;
  for (std::size_t i = seg.begin; i < seg.end; ++i) {
    const TokenKind k = tokens[i].kind;
    if (k == TokenKind::Blank || k == TokenKind::LineComment || k == TokenKind::BlockComment)
      continue;
    out.push_back(&tokens[i]);
  }
  return out;
}

void render(std::string& out, const std::vector<const Token*>& toks) {
  bool prev_keyword = false;
  bool prev_keyword_next = false;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token* prev = i > 0 ? toks[i - 1] : nullptr;
    const std::string text =
        word_text(toks[i], prev, i + 1 < toks.size() ? toks[i + 1] : nullptr, prev_keyword_next);
    if (prev != nullptr &&
        (!join_without_space(i > 1 ? toks[i - 2] : nullptr, prev, prev_keyword, toks[i]) ||
         !detail::may_join(out.back(), text.front())))
      out += ' ';
    out += text;
    prev_keyword = prev_keyword_next;
  }
  out += ';';
}

// An executable comment that opens in one statement and closes in another
// cannot be rendered statement by statement.
bool executable_comments_stay_inside(std::span<const Token> tokens, Segment seg) {
  int open = 0;
  for (std::size_t i = seg.begin; i < seg.end; ++i) {
    if (tokens[i].kind == TokenKind::ExecCommentOpen) ++open;
    if (tokens[i].kind == TokenKind::ExecCommentClose) --open;
  }
  return open == 0;
}

std::string fallback(Dialect dialect, std::string_view sql) {
  return detail::format_sql(detail::traits_of(dialect), sql, {.single_line = true});
}

// Statements are rendered one at a time as the scan reaches their
// semicolon; only the current statement's tokens are held, so memory stays
// near the size of the output.
struct MinifySink final : detail::TokenSink {
  std::vector<Token> segment;
  std::string out;
  bool any_statement = false;
  bool refused = false;  // a statement the recogniser does not accept

  bool take(const Token& t) override {
    if (t.kind != TokenKind::Semicolon) {
      segment.push_back(t);
      return true;
    }
    return close_segment();
  }

  bool close_segment() {
    const Segment seg{0, segment.size()};
    const auto code = detail::code_tokens(segment, seg);
    if (!executable_comments_stay_inside(segment, seg) || (!code.empty() && !detail::parses(code))) {
      refused = true;
      return false;
    }
    if (!code.empty()) {
      if (any_statement) out += '\n';
      render(out, rendered_tokens(segment, seg));
      any_statement = true;
    }
    segment.clear();
    return true;
  }
};

}  // namespace

std::string minify(Dialect dialect, std::string_view sql) {
  if (is_blank_text(sql)) return {};
  MinifySink sink;
  auto scanned = detail::lex_each(detail::traits_of(dialect), sql, LexMode::Strict, sink);
  if (!scanned || sink.refused) return fallback(dialect, sql);
  if (!sink.segment.empty() && !sink.close_segment()) return fallback(dialect, sql);
  if (!sink.any_statement) return std::string(sql);
  return std::move(sink.out);
}

}  // namespace velmorine::sql_text
