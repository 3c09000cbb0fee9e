// Minify: each statement rendered in one canonical compact form, comments
// dropped, reserved words in upper case. The rendering only joins tokens
// where no space cannot change how the text is read back (never two
// operators, never a number against a dot), so the token sequence stays the
// same. Text the recogniser does not accept goes through the formatter on
// one line instead.
#include <runtime/ascii_case.hpp>
#include <sql_text/commands.hpp>

#include "formatter.hpp"
#include "scanner.hpp"
#include "keywords.hpp"
#include "statement_shape.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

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
constexpr std::string_view kCanonicalKeywords[] = {
    "ALL", "AND", "AS", "BETWEEN", "BY", "CASE", "CAST", "CREATE", "CROSS", "DELETE", "DISTINCT",
    "DROP", "ELSE", "EXCEPT", "EXISTS", "FALSE", "FROM", "FULL", "GROUP", "HAVING", "IN",
    "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "LIKE", "LIMIT", "NATURAL", "NOT",
    "NULL", "ON", "OR", "ORDER", "OUTER", "SELECT", "SET", "TABLE", "THEN", "TRUE", "UNION",
    "UPDATE", "USING", "VALUES", "WHEN", "WHERE", "WITH",
};

// Every word of the script is looked up, so the lookup is made cheap: a
// word is compared as two numbers (see PackedWord), and only with the few
// keywords as long as itself.
constexpr std::size_t kLongestKeyword = 16;

// A word of at most kLongestKeyword bytes as two numbers, byte i in the
// bits 8 * (i % 8) of the half i / 8 and zeros after the word's end: two
// words of the same length are equal exactly when their numbers are.
struct PackedWord {
  std::uint64_t half[2] = {0, 0};
  constexpr void put(std::size_t i, char c) {
    half[i / 8] |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * (i % 8));
  }
  constexpr bool operator==(const PackedWord&) const = default;
};

constexpr PackedWord pack(std::string_view word) {
  PackedWord p;
  for (std::size_t i = 0; i < word.size(); ++i) p.put(i, word[i]);
  return p;
}

// A list of words packed and ordered by length; those of length n are
// words[first[n]] up to words[first[n + 1]].
template <std::size_t N>
struct PackedWords {
  std::array<PackedWord, N> words{};
  std::array<std::size_t, kLongestKeyword + 2> first{};
};

template <std::size_t N>
constexpr PackedWords<N> packed_by_length(const std::string_view (&list)[N]) {
  PackedWords<N> t;
  std::size_t next = 0;
  for (std::size_t n = 0; n <= kLongestKeyword; ++n) {
    t.first[n] = next;
    for (auto w : list)
      if (w.size() == n) t.words[next++] = pack(w);
  }
  t.first[kLongestKeyword + 1] = next;
  return t;
}

constexpr auto kKeywordTable = packed_by_length(kCanonicalKeywords);
static_assert(kKeywordTable.first[kLongestKeyword + 1] == std::size(kCanonicalKeywords),
              "every keyword fits kLongestKeyword");

// The upper-case spelling of a word of at most kLongestKeyword bytes, in a
// buffer of the caller's, and packed; longer words are no keyword and come
// back empty.
struct UpperWord {
  char buf[kLongestKeyword];
  std::size_t size = 0;
  PackedWord packed;
  UpperWord() = default;
  explicit UpperWord(std::string_view word) { assign(word); }
  // In place, so the buffer is never copied.
  void assign(std::string_view word) {
    size = 0;
    packed = {};
    if (word.size() > kLongestKeyword) return;
    for (char c : word) {
      const char upper = runtime::ascii_upper(c);
      packed.put(size, upper);
      buf[size++] = upper;
    }
  }
  std::string_view view() const { return {buf, size}; }
};

template <std::size_t N>
bool contains(const PackedWords<N>& table, const UpperWord& upper) {
  const std::size_t end = table.first[upper.size + 1];
  for (std::size_t i = table.first[upper.size]; i < end; ++i)
    if (table.words[i] == upper.packed) return true;
  return false;
}

bool is_canonical_keyword(const UpperWord& upper) { return contains(kKeywordTable, upper); }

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
      return is_canonical_keyword(UpperWord(prev->text));
    default:
      return false;
  }
}

// Keywords that are written in upper case even right before "(": they are
// never function names. Other words before "(" may be functions whose names
// are case-sensitive (ClickHouse's and(), MySQL's insert()), so they keep
// their spelling.
bool is_keyword_before_paren(const UpperWord& upper) {
  static constexpr std::string_view kWords[] = {
      "AS", "BY", "DISTINCT", "EXCEPT", "EXISTS", "FROM", "IN", "INTERSECT", "INTO", "JOIN",
      "ON", "SELECT", "TABLE", "UNION", "USING", "VALUES", "WHERE", "WITH", "ALL", "THEN",
      "ELSE", "WHEN", "HAVING", "LIKE", "IS", "CAST",
  };
  static constexpr auto kTable = packed_by_length(kWords);
  return contains(kTable, upper);
}

// How a word is written: reserved words in upper case, names as written.
// The text is the token's own or, for a keyword, the spelling in `upper`.
std::string_view word_text(const Token* t, const Token* prev, const Token* next, bool& keyword,
                           UpperWord& upper) {
  keyword = false;
  if (t->kind != TokenKind::Word || t->text.size() > kLongestKeyword ||
      (prev != nullptr && prev->kind == TokenKind::Dot))
    return t->text;
  upper.assign(t->text);
  const bool before_paren = next != nullptr && next->kind == TokenKind::LParen;
  if (is_canonical_keyword(upper) && (!before_paren || is_keyword_before_paren(upper))) {
    keyword = true;
    return upper.view();
  }
  return t->text;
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
    if (a_is_keyword && !runtime::ascii_iequals(a->text, "CAST")) return false;  // IN (1, 2); CAST(x AS t)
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

// Renders the statement's tokens, which are code plus the comments that
// carry meaning (optimiser hints and the markers of MySQL executable
// comments): blanks and plain comments were never kept.
void render(std::string& out, std::span<const Token> toks) {
  bool prev_keyword = false;
  bool prev_keyword_next = false;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token* prev = i > 0 ? &toks[i - 1] : nullptr;
    UpperWord upper;
    const std::string_view text =
        word_text(&toks[i], prev, i + 1 < toks.size() ? &toks[i + 1] : nullptr, prev_keyword_next, upper);
    if (prev != nullptr &&
        (!join_without_space(i > 1 ? &toks[i - 2] : nullptr, prev, prev_keyword, &toks[i]) ||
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
struct MinifySink {
  // Nothing here reads where a token stands; the scanner leaves the
  // locations out.
  static constexpr bool kReadsLocations = false;

  // The statement's tokens without blanks and plain comments, which are
  // never rendered and which the recogniser skips.
  std::vector<Token> segment;
  // The statement's code tokens for the recogniser; kept between statements
  // so that its storage is allocated once.
  std::vector<const Token*> code;
  std::string out;
  bool any_statement = false;
  bool refused = false;  // a statement the recogniser does not accept

  bool take(const Token& t) {
    switch (t.kind) {
      case TokenKind::Semicolon:
        return close_segment();
      case TokenKind::Blank:
      case TokenKind::LineComment:
      case TokenKind::BlockComment:
        return true;
      default:
        break;
    }
    // The kind and the text alone: the locations are not read.
    Token& kept = segment.emplace_back();
    kept.kind = t.kind;
    kept.text = t.text;
    return true;
  }

  bool close_segment() {
    const Segment seg{0, segment.size()};
    detail::code_tokens(segment, seg, code);
    if (!executable_comments_stay_inside(segment, seg) || (!code.empty() && !detail::parses(code))) {
      refused = true;
      return false;
    }
    if (!code.empty()) {
      if (any_statement) out += '\n';
      render(out, segment);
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
  // The output is about as long as the text; growing it by doubling would
  // copy it several times.
  sink.out.reserve(sql.size() + sql.size() / 8);
  auto scanned = detail::scan(detail::traits_of(dialect), sql, LexMode::Strict, sink);
  if (!scanned || sink.refused) return fallback(dialect, sql);
  if (!sink.segment.empty() && !sink.close_segment()) return fallback(dialect, sql);
  if (!sink.any_statement) return std::string(sql);
  return std::move(sink.out);
}

}  // namespace velmorine::sql_text
