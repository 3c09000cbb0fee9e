// Layout rules: a clause word (SELECT, FROM, WHERE ...) stands on its own
// line and indents its arguments one level; each argument of a list gets its
// own line; AND, OR, WHEN, ELSE and the JOIN words start a new line; a
// parenthesised block that fits in 50 characters stays on one line, a longer
// one opens an indented block; CASE ... END is laid out like a block; ";"
// ends a statement and leaves one empty line. The formatter only ever
// changes the white space between tokens (and the case of reserved words),
// never a token's text, so what the text means is kept.
#include "formatter.hpp"

#include <algorithm>
#include <vector>

#include "formatter_words.hpp"
#include "keywords.hpp"

#include <runtime/ascii_case.hpp>
#include <runtime/trim.hpp>

namespace velmorine::sql_text::detail {
namespace {

constexpr std::size_t kInlineBlockLimit = 50;
constexpr int kLinesBetweenStatements = 2;
// Indentation stops growing here: deeper nesting keeps its line breaks but
// no more blanks, so a text of a million "(" cannot make the output grow
// with the square of its length.
constexpr std::size_t kMaxIndentLevels = 32;

enum class FType : std::uint8_t {
  Blank,
  LineComment,
  BlockComment,
  TopLevel,
  TopLevelNoIndent,
  Newline,
  Reserved,
  OpenParen,
  CloseParen,
  Comma,
  Semicolon,
  Dot,
  DoubleColon,
  OpenBracket,
  CloseBracket,
  WordLike,  // names, quoted identifiers, literals, variables
  Other,     // operators and anything else
};

struct FTok {
  FType type;
  TokenKind kind;
  std::string_view raw;
  std::string upper;  // reserved words: upper case, single blanks between words
  bool glued;         // no white space before it in the source
  bool is_case_block = false;
  std::string_view text() const { return upper.empty() ? raw : std::string_view(upper); }
};

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::vector<FTok> classify(std::span<const Token> tokens) {
  std::vector<FTok> out;
  out.reserve(tokens.size());
  const Token* prev_code = nullptr;  // last token that is not a blank
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool glued = i > 0 && tokens[i - 1].kind != TokenKind::Blank;
    FTok f{FType::Other, t.kind, t.text, {}, glued};
    switch (t.kind) {
      case TokenKind::Blank: f.type = FType::Blank; break;
      case TokenKind::LineComment: f.type = FType::LineComment; break;
      case TokenKind::BlockComment: f.type = FType::BlockComment; break;
      case TokenKind::LParen: f.type = FType::OpenParen; break;
      case TokenKind::RParen: f.type = FType::CloseParen; break;
      case TokenKind::Comma: f.type = FType::Comma; break;
      case TokenKind::Semicolon: f.type = FType::Semicolon; break;
      case TokenKind::Dot: f.type = FType::Dot; break;
      case TokenKind::LBracket: f.type = FType::OpenBracket; break;
      case TokenKind::RBracket: f.type = FType::CloseBracket; break;
      case TokenKind::Operator: f.type = t.text == "::" ? FType::DoubleColon : FType::Other; break;
      case TokenKind::Word: {
        f.type = FType::WordLike;
        if (prev_code != nullptr && prev_code->kind == TokenKind::Dot) break;
        const WordMatch m = classify_word(tokens, i);
        if (m.cls == WordClass::Plain) break;
        for (std::size_t w = i; w <= m.last_token; w += 2) {
          if (!f.upper.empty()) f.upper += ' ';
          f.upper += runtime::ascii_uppercase(tokens[w].text);
        }
        f.raw = std::string_view(t.text.data(),
                                 static_cast<std::size_t>(tokens[m.last_token].text.data() +
                                                          tokens[m.last_token].text.size() -
                                                          t.text.data()));
        switch (m.cls) {
          case WordClass::Reserved: f.type = FType::Reserved; break;
          case WordClass::TopLevel: f.type = FType::TopLevel; break;
          case WordClass::TopLevelNoIndent: f.type = FType::TopLevelNoIndent; break;
          case WordClass::Newline: f.type = FType::Newline; break;
          case WordClass::OpenBlock: f.type = FType::OpenParen; f.is_case_block = true; break;
          case WordClass::CloseBlock: f.type = FType::CloseParen; f.is_case_block = true; break;
          case WordClass::Plain: break;
        }
        i = m.last_token;
        break;
      }
      case TokenKind::QuotedIdent:
      case TokenKind::String:
      case TokenKind::Number:
      case TokenKind::Variable:
      case TokenKind::Placeholder:
        f.type = FType::WordLike;
        break;
      default:
        f.type = FType::Other;  // hint comments, executable-comment markers, braces, others
        break;
    }
    out.push_back(std::move(f));
    if (tokens[i].kind != TokenKind::Blank) prev_code = &tokens[i];
  }
  return out;
}

class Layout {
 public:
  Layout(const std::vector<FTok>& toks, FormatSettings settings) : toks_(toks), st_(settings) {}

  std::string run() {
    for (std::size_t i = 0; i < toks_.size(); ++i) step(i);
    return trim(out_);
  }

 private:
  enum class Indent : std::uint8_t { TopLevel, Block };

  void trim_spaces_end() {
    out_.resize(runtime::trim_end(out_, runtime::kSpaceTab).size());
  }

  // Drops the blank before a token that attaches to the previous one, but
  // keeps the indentation of a line that only just began.
  void attach_to_previous() {
    std::size_t n = out_.size();
    while (n > 0 && (out_[n - 1] == ' ' || out_[n - 1] == '\t')) --n;
    if (n > 0 && out_[n - 1] == '\n') return;
    out_.resize(n);
  }

  void newline() {
    trim_spaces_end();
    if (st_.single_line) {
      if (!out_.empty() && out_.back() != '\n') out_ += ' ';
      return;
    }
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    if (!out_.empty()) out_.append(indent_width(), ' ');
  }

  // The break after a line comment is kept even on one line.
  void hard_newline() {
    trim_spaces_end();
    out_ += '\n';
    if (!st_.single_line) out_.append(indent_width(), ' ');
  }

  std::size_t indent_width() const { return 2 * std::min(indent_.size(), kMaxIndentLevels); }

  void decrease_top_level() {
    if (!indent_.empty() && indent_.back() == Indent::TopLevel) indent_.pop_back();
  }
  void decrease_block_level() {
    while (!indent_.empty()) {
      const Indent k = indent_.back();
      indent_.pop_back();
      if (k != Indent::TopLevel) break;
    }
  }

  const FTok* previous(std::size_t i) const { return i > 0 ? &toks_[i - 1] : nullptr; }
  const FTok* previous_code(std::size_t i) const {
    while (i > 0) {
      --i;
      if (toks_[i].type != FType::Blank) return &toks_[i];
    }
    return nullptr;
  }
  const FTok* next_code(std::size_t i) const {
    for (++i; i < toks_.size(); ++i)
      if (toks_[i].type != FType::Blank) return &toks_[i];
    return nullptr;
  }

  // What may stand on either side of a qualifying ".": names and keywords,
  // and before it a closing bracket.
  static bool is_name_like(const FTok* t) {
    return t != nullptr && (t->kind == TokenKind::Word || t->kind == TokenKind::QuotedIdent);
  }
  static bool ends_name(const FTok* t) {
    return is_name_like(t) || (t != nullptr && (t->kind == TokenKind::RParen ||
                                                t->kind == TokenKind::RBracket));
  }

  static bool expects_operand(const FTok* prev) {
    if (prev == nullptr) return true;
    switch (prev->type) {
      case FType::Other:
      case FType::OpenParen:
      case FType::Comma:
      case FType::Reserved:
      case FType::TopLevel:
      case FType::TopLevelNoIndent:
      case FType::Newline:
      case FType::OpenBracket:
        return !prev->is_case_block || prev->type == FType::OpenParen;
      default:
        return false;
    }
  }

  static bool is_star(const FTok* t) { return t != nullptr && t->type == FType::Other && t->raw == "*"; }

  bool is_inline_block(std::size_t i) const {
    std::size_t length = 0;
    int level = 0;
    for (std::size_t j = i; j < toks_.size(); ++j) {
      const FTok& t = toks_[j];
      // measured as laid out (one blank after each token), not as written,
      // so that formatting formatted text changes nothing
      if (t.type == FType::Blank) continue;
      length += code_points(t.text()) + 1;
      if (length > kInlineBlockLimit) return false;
      switch (t.type) {
        case FType::OpenParen: ++level; break;
        case FType::CloseParen:
          if (--level == 0) return true;
          break;
        case FType::TopLevel:
        case FType::TopLevelNoIndent:
        case FType::Newline:
        case FType::LineComment:
        case FType::BlockComment:
        case FType::Semicolon:
          return false;
        default: break;
      }
    }
    return false;
  }

  std::string indent_comment(std::string_view comment) const {
    std::string out;
    out.reserve(comment.size());
    for (std::size_t i = 0; i < comment.size(); ++i) {
      if (comment[i] != '\n') {
        out += comment[i];
        continue;
      }
      out += '\n';
      out.append(2 * indent_.size(), ' ');
      out += ' ';
      while (i + 1 < comment.size() && (comment[i + 1] == ' ' || comment[i + 1] == '\t')) ++i;
    }
    return out;
  }

  // Appends token text; where the text would merge with what precedes it
  // (see may_join) a blank is kept between them.
  void put(std::string_view text) {
    if (!text.empty() && !out_.empty() && out_.back() != ' ' && out_.back() != '\n' &&
        !may_join(out_.back(), text.front()))
      out_ += ' ';
    out_ += text;
  }

  void with_spaces(std::string_view text) {
    put(text);
    out_ += ' ';
  }

  void step(std::size_t i) {
    const FTok& t = toks_[i];
    switch (t.type) {
      case FType::Blank:
        return;
      case FType::LineComment:
        put(t.raw);
        hard_newline();
        return;
      case FType::BlockComment:
        newline();
        put(st_.single_line ? std::string(t.raw) : indent_comment(t.raw));
        newline();
        return;
      case FType::TopLevel:
        between_pending_ = false;
        decrease_top_level();
        newline();
        indent_.push_back(Indent::TopLevel);
        put(t.text());
        newline();
        previous_reserved_ = t.text();
        return;
      case FType::TopLevelNoIndent:
        decrease_top_level();
        newline();
        put(t.text());
        newline();
        previous_reserved_ = t.text();
        return;
      case FType::Newline:
        // the AND of x BETWEEN a AND b belongs to the range, not the condition
        if (between_pending_ && t.text() == "AND") {
          between_pending_ = false;
          with_spaces(t.text());
          return;
        }
        newline();
        with_spaces(t.text());
        previous_reserved_ = t.text();
        return;
      case FType::Reserved:
        with_spaces(t.text());
        previous_reserved_ = t.text();
        if (t.text() == "BETWEEN") between_pending_ = true;
        return;
      case FType::OpenParen: {
        const FTok* prev = previous(i);
        if (!t.is_case_block && prev != nullptr && prev->type != FType::Blank &&
            prev->type != FType::OpenParen && prev->type != FType::LineComment)
          attach_to_previous();
        put(t.text());
        if (inline_level_ == 0 && is_inline_block(i)) inline_level_ = 1;
        else if (inline_level_ > 0) ++inline_level_;
        if (inline_level_ == 0) {
          indent_.push_back(Indent::Block);
          newline();
        } else if (t.is_case_block) {
          out_ += ' ';
        }
        return;
      }
      case FType::CloseParen:
        if (inline_level_ > 0) {
          --inline_level_;
          if (!t.is_case_block) trim_spaces_end();
          with_spaces(t.text());
          return;
        }
        decrease_block_level();
        newline();
        with_spaces(t.text());
        return;
      case FType::Comma:
        trim_spaces_end();
        put(",");
        out_ += ' ';
        if (inline_level_ > 0 || previous_reserved_ == "LIMIT") return;
        newline();
        return;
      case FType::Semicolon:
        between_pending_ = false;
        indent_.clear();
        inline_level_ = 0;
        trim_spaces_end();
        put(";");
        out_.append(kLinesBetweenStatements, '\n');
        return;
      case FType::Dot:
        if (ends_name(previous_code(i)) && (is_name_like(next_code(i)) || is_star(next_code(i)))) {
          trim_spaces_end();
          put(".");
          return;
        }
        with_spaces(t.raw);
        return;
      case FType::DoubleColon: {
        const FTok* next = next_code(i);
        const FTok* prev = previous_code(i);
        if (prev != nullptr && !prev->raw.empty() && !is_operator_byte(prev->raw.back()))
          attach_to_previous();
        put(t.raw);
        if (next == nullptr || next->raw.empty() || is_operator_byte(next->raw.front()))
          out_ += ' ';
        return;
      }
      case FType::OpenBracket:
        if (t.glued) attach_to_previous();
        put(t.raw);
        return;
      case FType::CloseBracket:
        trim_spaces_end();
        with_spaces(t.raw);
        return;
      case FType::WordLike:
        // a number such as .5 written right after a name stays attached
        if (t.glued && t.raw.starts_with('.')) attach_to_previous();
        with_spaces(t.raw);
        return;
      case FType::Other:
        // a sign written against its operand where an operand is expected
        // (-1, +x) stays attached; never against another operator
        if ((t.raw == "-" || t.raw == "+") && expects_operand(previous_code(i)) &&
            i + 1 < toks_.size() && toks_[i + 1].glued && toks_[i + 1].type != FType::Other &&
            toks_[i + 1].type != FType::Blank) {
          put(t.raw);
          return;
        }
        with_spaces(t.raw);
        return;
    }
  }

  static std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e) {
      std::size_t len;
      if (!is_unicode_space(decode_utf8(s, b, len))) break;
      b += len;
    }
    while (e > b) {
      std::size_t start = e - 1;
      while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
      std::size_t len;
      const char32_t cp = decode_utf8(s, start, len);
      if (start + len != e || !is_unicode_space(cp)) break;
      e = start;
    }
    return s.substr(b, e - b);
  }

  const std::vector<FTok>& toks_;
  FormatSettings st_;
  std::string out_;
  std::vector<Indent> indent_;
  int inline_level_ = 0;
  std::string previous_reserved_;
  bool between_pending_ = false;
};

}  // namespace

std::string format_sql(const LexTraits& traits, std::string_view sql, FormatSettings settings) {
  auto tokens = lex(traits, sql, LexMode::Lenient);
  if (!tokens) return std::string(sql);  // lenient lexing does not fail
  const std::vector<FTok> toks = classify(*tokens);
  return Layout(toks, settings).run();
}

}  // namespace velmorine::sql_text::detail

namespace velmorine::sql_text {

// Without a dialect it is unknown whether a backslash escapes a quote
// ('it\'s' in MySQL) or is an ordinary character ('C:\' in PostgreSQL).
// Backslash escapes are assumed unless the text only lexes to its end
// without them, so a text that is complete under one reading is never cut
// apart under the other.
std::string format(std::string_view sql) {
  const auto& escaped = detail::formatter_traits();
  const auto& standard = detail::formatter_standard_traits();
  if (!detail::lex(escaped, sql, LexMode::Strict) && detail::lex(standard, sql, LexMode::Strict))
    return detail::format_sql(standard, sql, {});
  return detail::format_sql(escaped, sql, {});
}

}  // namespace velmorine::sql_text
