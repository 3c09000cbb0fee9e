// One scanner for every dialect. It always moves forward by at least one
// byte per token, so no input (unterminated quotes, stray bytes, invalid
// UTF-8) can stall it; unterminated constructs either fail (strict) or run
// to the end of the text (lenient).
#include <optional>

#include "lexer_core.hpp"

namespace velmorine::sql_text::detail {

char32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; }
  else return 0xFFFD;
  if (pos + need >= s.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  length = need + 1;
  return cp;
}

bool is_unicode_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_operator_char(char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '<': case '>': case '=': case '~':
    case '!': case '@': case '#': case '%': case '^': case '&': case '|': case '?': case ':':
      return true;
    default:
      return false;
  }
}

bool iequals_local(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Hands each token to the sink as soon as it is scanned, so a caller that
// looks at one statement at a time never holds the whole token list.
class Scanner {
 public:
  Scanner(const LexTraits& t, std::string_view s, LexMode mode, TokenSink& sink)
      : t_(t), s_(s), mode_(mode), sink_(sink) {}

  Result<void, LexError> run() {
    while (pos_ < s_.size() && !stopped_) {
      const std::size_t start = pos_;
      const Location start_loc = loc_;
      const TokenKind kind = scan_one();
      if (error_) return fail(*error_);
      if (pos_ == start) pos_ = start + 1;  // never stall
      emit(kind, start, start_loc);
    }
    if (exec_depth_open_ && mode_ == LexMode::Strict) {
      return fail(LexError{LexErrorKind::UnterminatedExecutableComment, exec_open_at_});
    }
    return {};
  }

 private:
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool has(std::size_t i) const { return i < s_.size(); }

  void emit(TokenKind kind, std::size_t start, Location start_loc) {
    // Advances the location over the token's bytes in locals: stores to the
    // member inside the loop would go to memory on every byte (the text's
    // chars may alias it) and stall the token's copy below.
    std::uint64_t line = loc_.line, column = loc_.column;
    const char* p = s_.data() + start;
    const char* const end = s_.data() + pos_;
    for (; p != end; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      if (b == '\n') {
        ++line;
        column = 1;
      } else {
        column += (b & 0xC0) != 0x80;
      }
    }
    loc_ = Location{line, column};
    if (!sink_.take(Token{kind, s_.substr(start, pos_ - start), start_loc, loc_})) stopped_ = true;
  }

  // Reports an unterminated construct that began at the current token.
  void unterminated(LexErrorKind kind) {
    if (mode_ == LexMode::Strict) {
      error_ = LexError{kind, loc_};
    }
    pos_ = s_.size();
  }

  bool is_word_start(std::size_t i) const {
    const char c = at(i);
    if (is_ascii_alpha(c) || c == '_') return true;
    if (t_.hash_identifiers && c == '#') return true;
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t len;
      return !is_unicode_space(decode_utf8(s_, i, len));
    }
    return false;
  }

  bool is_word_continue(std::size_t i) const {
    const char c = at(i);
    if (is_ascii_alpha(c) || is_digit(c) || c == '_' || c == '$') return true;
    if (t_.hash_identifiers && (c == '#' || c == '@')) return true;
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t len;
      return !is_unicode_space(decode_utf8(s_, i, len));
    }
    return false;
  }

  void skip_word() {
    while (has(pos_) && is_word_continue(pos_)) {
      if (static_cast<unsigned char>(s_[pos_]) >= 0x80) {
        std::size_t len;
        decode_utf8(s_, pos_, len);
        pos_ += len;
      } else {
        ++pos_;
      }
    }
  }

  // pos_ at the opening quote. Doubled quotes never end the literal; with
  // backslash escapes a backslash protects the next byte.
  void scan_quoted(char quote, bool backslash, LexErrorKind err) {
    if (t_.triple_quotes && (quote == '\'' || quote == '"') && at(pos_ + 1) == quote &&
        at(pos_ + 2) == quote) {
      pos_ += 3;
      while (has(pos_)) {
        if (backslash && s_[pos_] == '\\') { pos_ += 2; continue; }
        if (s_[pos_] == quote && at(pos_ + 1) == quote && at(pos_ + 2) == quote) {
          pos_ += 3;
          return;
        }
        ++pos_;
      }
      pos_ = s_.size();
      unterminated(err);
      return;
    }
    ++pos_;
    while (has(pos_)) {
      const char c = s_[pos_];
      if (backslash && c == '\\') {
        pos_ += 2;
        continue;
      }
      if (c == quote) {
        if (at(pos_ + 1) == quote) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      ++pos_;
    }
    pos_ = s_.size();
    unterminated(err);
  }

  void scan_bracket_identifier() {
    ++pos_;
    while (has(pos_)) {
      if (s_[pos_] == ']') {
        if (t_.bracket_doubled_escape && at(pos_ + 1) == ']') {
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      ++pos_;
    }
    unterminated(LexErrorKind::UnterminatedQuotedIdentifier);
  }

  void scan_block_comment() {
    int depth = 1;
    pos_ += 2;
    while (has(pos_)) {
      if (s_[pos_] == '*' && at(pos_ + 1) == '/') {
        pos_ += 2;
        if (--depth == 0) return;
        continue;
      }
      if (t_.nested_comments && s_[pos_] == '/' && at(pos_ + 1) == '*') {
        pos_ += 2;
        ++depth;
        continue;
      }
      ++pos_;
    }
    unterminated(LexErrorKind::UnterminatedBlockComment);
  }

  void scan_line_comment() {
    while (has(pos_) && s_[pos_] != '\n') ++pos_;
  }

  // "$tag$" at pos_, or nullopt when this "$" opens no dollar quote.
  std::optional<std::size_t> dollar_tag_length() const {
    std::size_t i = pos_ + 1;
    if (at(i) == '$') return 2;
    if (!(is_ascii_alpha(at(i)) || at(i) == '_' || static_cast<unsigned char>(at(i)) >= 0x80))
      return std::nullopt;
    while (has(i) && (is_ascii_alpha(s_[i]) || is_digit(s_[i]) || s_[i] == '_' ||
                      static_cast<unsigned char>(s_[i]) >= 0x80))
      ++i;
    if (at(i) != '$') return std::nullopt;
    return i + 1 - pos_;
  }

  void scan_dollar_quoted(std::size_t tag_len) {
    const std::string_view tag = s_.substr(pos_, tag_len);
    const std::size_t close = s_.find(tag, pos_ + tag_len);
    if (close == std::string_view::npos) {
      unterminated(LexErrorKind::UnterminatedDollarQuote);
      return;
    }
    pos_ = close + tag_len;
  }

  void scan_number() {
    if (at(pos_) == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X') && is_hex(at(pos_ + 2))) {
      pos_ += 2;
      while (has(pos_) && (is_hex(s_[pos_]) || s_[pos_] == '_')) ++pos_;
      return;
    }
    while (has(pos_) && (is_digit(s_[pos_]) || (s_[pos_] == '_' && is_digit(at(pos_ + 1))))) ++pos_;
    if (at(pos_) == '.' && at(pos_ + 1) != '.') {
      ++pos_;
      while (has(pos_) && is_digit(s_[pos_])) ++pos_;
    }
    if ((at(pos_) == 'e' || at(pos_) == 'E')) {
      std::size_t i = pos_ + 1;
      if (at(i) == '+' || at(i) == '-') ++i;
      if (is_digit(at(i))) {
        pos_ = i;
        while (has(pos_) && is_digit(s_[pos_])) ++pos_;
      }
    }
  }

  bool line_comment_here() const {
    const char c = at(pos_);
    if (c == '-' && at(pos_ + 1) == '-') {
      if (!t_.dash_dash_needs_blank) return true;
      const auto n = static_cast<unsigned char>(at(pos_ + 2));
      return !has(pos_ + 2) || n <= 0x20;
    }
    if (c == '#') {
      if (t_.hash_comments == HashComment::Always) return true;
    }
    return false;
  }

  // A prefixed string literal such as E'..', N'..', X'..', r'..', b'..'.
  // pos_ is just after the word that may be its prefix.
  bool try_prefixed_string(std::string_view word) {
    const char q = at(pos_);
    const bool single = q == '\'';
    const bool dq = q == '"' && t_.double_quote_is_string;
    if (!single && !dq) return false;
    if (iequals_local(word, "N") || iequals_local(word, "X") || iequals_local(word, "B")) {
      scan_quoted(q, t_.backslash_escapes, LexErrorKind::UnterminatedString);
      return true;
    }
    if (t_.e_strings && iequals_local(word, "E") && single) {
      scan_quoted(q, true, LexErrorKind::UnterminatedString);
      return true;
    }
    if (t_.raw_strings && (iequals_local(word, "R") || iequals_local(word, "RB") || iequals_local(word, "BR"))) {
      // a backslash still keeps the quote after it inside a raw literal
      scan_quoted(q, true, LexErrorKind::UnterminatedString);
      return true;
    }
    return false;
  }

  TokenKind scan_one() {
    const char c = s_[pos_];
    const auto uc = static_cast<unsigned char>(c);

    // blanks (ASCII and Unicode white space)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || uc >= 0x80) {
      bool any = false;
      while (has(pos_)) {
        const auto b = static_cast<unsigned char>(s_[pos_]);
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f') {
          ++pos_;
          any = true;
          continue;
        }
        if (b >= 0x80) {
          std::size_t len;
          if (is_unicode_space(decode_utf8(s_, pos_, len))) {
            pos_ += len;
            any = true;
            continue;
          }
        }
        break;
      }
      if (any) return TokenKind::Blank;
      // a non-space code point: a word
      skip_word();
      return TokenKind::Word;
    }

    if (exec_depth_open_ && c == '*' && at(pos_ + 1) == '/') {
      pos_ += 2;
      exec_depth_open_ = false;
      return TokenKind::ExecCommentClose;
    }

    if (line_comment_here()) {
      scan_line_comment();
      return TokenKind::LineComment;
    }

    if (c == '/' && at(pos_ + 1) == '*') {
      if (t_.executable_comments && at(pos_ + 2) == '!' && !exec_depth_open_) {
        exec_open_at_ = loc_;
        pos_ += 3;
        while (has(pos_) && is_digit(s_[pos_])) ++pos_;
        exec_depth_open_ = true;
        return TokenKind::ExecCommentOpen;
      }
      const bool hint = at(pos_ + 2) == '+';
      scan_block_comment();
      return hint ? TokenKind::HintComment : TokenKind::BlockComment;
    }

    switch (c) {
      case ';': ++pos_; return TokenKind::Semicolon;
      case ',': ++pos_; return TokenKind::Comma;
      case '(': ++pos_; return TokenKind::LParen;
      case ')': ++pos_; return TokenKind::RParen;
      case ']': ++pos_; return TokenKind::RBracket;
      case '{': ++pos_; return TokenKind::LBrace;
      case '}': ++pos_; return TokenKind::RBrace;
      case '[':
        if (t_.bracket_identifiers) {
          scan_bracket_identifier();
          return TokenKind::QuotedIdent;
        }
        ++pos_;
        return TokenKind::LBracket;
      case '\'':
        scan_quoted('\'', t_.backslash_escapes, LexErrorKind::UnterminatedString);
        return TokenKind::String;
      case '"':
        if (t_.double_quote_is_string) {
          scan_quoted('"', t_.backslash_escapes, LexErrorKind::UnterminatedString);
          return TokenKind::String;
        }
        scan_quoted('"', false, LexErrorKind::UnterminatedQuotedIdentifier);
        return TokenKind::QuotedIdent;
      case '`':
        if (t_.backtick_identifiers) {
          scan_quoted('`', false, LexErrorKind::UnterminatedQuotedIdentifier);
          return TokenKind::QuotedIdent;
        }
        ++pos_;
        return TokenKind::Other;
      case '.':
        if (is_digit(at(pos_ + 1))) {
          scan_number();
          return TokenKind::Number;
        }
        ++pos_;
        return TokenKind::Dot;
      case '$':
        if (is_digit(at(pos_ + 1))) {
          ++pos_;
          while (has(pos_) && is_digit(s_[pos_])) ++pos_;
          return TokenKind::Placeholder;
        }
        if (t_.dollar_quotes) {
          if (auto tag = dollar_tag_length()) {
            scan_dollar_quoted(*tag);
            return TokenKind::String;
          }
        }
        if (is_word_start(pos_ + 1)) {
          ++pos_;
          skip_word();
          return TokenKind::Placeholder;
        }
        ++pos_;
        return TokenKind::Other;
      default:
        break;
    }

    if (c == '@' && t_.at_variables) {
      std::size_t i = pos_ + 1;
      if (at(i) == '@') ++i;
      const char n = at(i);
      if (n == '\'' || n == '"' || n == '`') {
        pos_ = i;
        scan_quoted(n, n != '`' && t_.backslash_escapes, LexErrorKind::UnterminatedQuotedIdentifier);
        return TokenKind::Variable;
      }
      if (is_word_continue(i)) {
        pos_ = i;
        skip_word();
        // MySQL system variables may be qualified: @@session.sql_mode
        return TokenKind::Variable;
      }
    }

    if (c == '?' && is_digit(at(pos_ + 1))) {
      ++pos_;
      while (has(pos_) && is_digit(s_[pos_])) ++pos_;
      return TokenKind::Placeholder;
    }

    if (is_digit(c)) {
      scan_number();
      return TokenKind::Number;
    }

    if (is_word_start(pos_)) {
      const std::size_t start = pos_;
      skip_word();
      if (try_prefixed_string(s_.substr(start, pos_ - start))) return TokenKind::String;
      return TokenKind::Word;
    }

    if (is_operator_char(c)) {
      const std::size_t start_of_run = pos_;
      // Where "--" is no comment (MySQL, before a non-blank) it is two minus
      // signs; they stay separate tokens so that a blank written after them
      // can never turn them into a comment.
      ++pos_;
      if (c == '-' && at(pos_) == '-') return TokenKind::Operator;
      while (has(pos_) && is_operator_char(s_[pos_])) {
        if (line_comment_here()) break;
        if (s_[pos_] == '-' && at(pos_ + 1) == '-') break;
        if (s_[pos_] == '/' && at(pos_ + 1) == '*') break;
        if (exec_depth_open_ && s_[pos_] == '*' && at(pos_ + 1) == '/') break;
        if (t_.at_variables && s_[pos_] == '@') break;
        ++pos_;
      }
      // a lone "?" is a parameter, whatever follows it
      if (pos_ == start_of_run + 1 && c == '?') return TokenKind::Placeholder;
      return TokenKind::Operator;
    }

    // any other byte: one code point of no meaning to the dialect
    std::size_t len;
    decode_utf8(s_, pos_, len);
    pos_ += len;
    return TokenKind::Other;
  }

  const LexTraits& t_;
  std::string_view s_;
  LexMode mode_;
  std::size_t pos_ = 0;
  Location loc_;
  bool exec_depth_open_ = false;
  Location exec_open_at_;
  std::optional<LexError> error_;
  TokenSink& sink_;
  bool stopped_ = false;
};

struct CollectAll final : TokenSink {
  std::vector<Token> tokens;
  bool take(const Token& token) override {
    tokens.push_back(token);
    return true;
  }
};

}  // namespace

Result<std::vector<Token>, LexError> lex(const LexTraits& traits, std::string_view sql,
                                         LexMode mode) {
  CollectAll all;
  if (auto r = Scanner(traits, sql, mode, all).run(); !r) return fail(r.error());
  return std::move(all.tokens);
}

Result<void, LexError> lex_each(const LexTraits& traits, std::string_view sql, LexMode mode, TokenSink& sink) {
  return Scanner(traits, sql, mode, sink).run();
}

}  // namespace velmorine::sql_text::detail

namespace velmorine::sql_text {

Result<std::vector<Token>, LexError> tokenize(Dialect dialect, std::string_view sql, LexMode mode) {
  return detail::lex(detail::traits_of(dialect), sql, mode);
}

std::string LexError::message() const {
  std::string what;
  switch (kind) {
    case LexErrorKind::UnterminatedString: what = "Unterminated string literal"; break;
    case LexErrorKind::UnterminatedQuotedIdentifier: what = "Unterminated quoted identifier"; break;
    case LexErrorKind::UnterminatedBlockComment: what = "Unterminated block comment"; break;
    case LexErrorKind::UnterminatedDollarQuote: what = "Unterminated dollar-quoted string"; break;
    case LexErrorKind::UnterminatedExecutableComment:
      what = "Unterminated executable comment";
      break;
  }
  return what + " at Line: " + std::to_string(at.line) + ", Column: " + std::to_string(at.column);
}

}  // namespace velmorine::sql_text
