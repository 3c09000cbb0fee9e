// The scanner itself, for the callers in this component that pass their own
// sink type (see scan() below); everyone else goes through lex() and
// lex_each() of lexer_core.hpp.
#pragma once

#include <algorithm>
#include <optional>

#include "lexer_core.hpp"

#include <runtime/ascii_case.hpp>

namespace velmorine::sql_text::detail {
namespace scanner {

inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_operator_char(char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '<': case '>': case '=': case '~':
    case '!': case '@': case '#': case '%': case '^': case '&': case '|': case '?': case ':':
      return true;
    default:
      return false;
  }
}

// Hands each token to the sink as soon as it is scanned, so a caller that
// looks at one statement at a time never holds the whole token list. The
// sink is a template parameter so that a caller's own sink is called
// directly and inlined: its take() usually reads two or three fields of the
// token, and a call through the interface would build the whole token in
// memory for each one.
template <class Sink>
class Scanner {
 public:
  Scanner(const LexTraits& t, std::string_view s, LexMode mode, Sink& sink)
      : t_(t), s_(s), mode_(mode), sink_(sink) {}

  Result<void, LexError> run() {
    while (pos_ < s_.size() && !stopped_) {
      const std::size_t start = pos_;
      const Location start_loc = here();
      const TokenKind kind = scan_one();
      if (error_) return fail(*error_);
      if (pos_ == start) pos_ = start + 1;  // never stall
      emit(kind, start, start_loc);
      // A sink that follows statements says when a COPY ... FROM STDIN has
      // just ended: psql then reads the following lines as its data.
      if constexpr (requires(Sink& s) { s.copy_data_follows(); }) {
        if ((kind == TokenKind::Semicolon || kind == TokenKind::MetaCommand) && sink_.copy_data_follows())
          copy_pending_ = true;
      }
    }
    if (exec_depth_open_ && mode_ == LexMode::Strict) {
      return fail(LexError{LexErrorKind::UnterminatedExecutableComment, exec_open_at_});
    }
    return {};
  }

 private:
  Location here() const { return Location{line_, column_}; }
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool has(std::size_t i) const { return i < s_.size(); }

  // A sink may say that it reads no token's location (a static constexpr
  // kReadsLocations = false): then the scanner does not count lines and
  // columns, and every location it hands over (errors' too) is line 1,
  // column 1.
  static constexpr bool reads_locations() {
    if constexpr (requires { Sink::kReadsLocations; }) {
      return Sink::kReadsLocations;
    } else {
      return true;
    }
  }

  void emit(TokenKind kind, std::size_t start, Location start_loc) {
    if constexpr (!reads_locations()) {
      // The view made directly: substr's bounds check is a call per token.
      const std::string_view text(s_.data() + start, std::min(pos_, s_.size()) - start);
      if (!sink_.take(Token{kind, text, start_loc, start_loc})) stopped_ = true;
      return;
    }
    // Advances the location over the token's bytes in locals: stores to the
    // member inside the loop would go to memory on every byte (the text's
    // chars may alias it) and stall the token's copy below.
    std::uint64_t line = line_, column = column_;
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
    line_ = line;
    column_ = column;
    if (!sink_.take(Token{kind, s_.substr(start, pos_ - start), start_loc, Location{line, column}})) stopped_ = true;
  }

  // Reports an unterminated construct that began at the current token.
  void unterminated(LexErrorKind kind) {
    if (mode_ == LexMode::Strict) {
      error_ = LexError{kind, here()};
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
    while (has(pos_)) {
      // Plain ASCII letters, digits and "_" first: nearly every byte of a
      // word is one, and they need none of the checks below.
      const char c = s_[pos_];
      if (is_ascii_alpha(c) || is_digit(c) || c == '_') {
        ++pos_;
        continue;
      }
      if (!is_word_continue(pos_)) return;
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
    if (runtime::ascii_iequals(word, "N") || runtime::ascii_iequals(word, "X") || runtime::ascii_iequals(word, "B")) {
      scan_quoted(q, t_.backslash_escapes, LexErrorKind::UnterminatedString);
      return true;
    }
    if (t_.e_strings && runtime::ascii_iequals(word, "E") && single) {
      scan_quoted(q, true, LexErrorKind::UnterminatedString);
      return true;
    }
    if (t_.raw_strings && (runtime::ascii_iequals(word, "R") || runtime::ascii_iequals(word, "RB") || runtime::ascii_iequals(word, "BR"))) {
      // a backslash still keeps the quote after it inside a raw literal
      scan_quoted(q, true, LexErrorKind::UnterminatedString);
      return true;
    }
    return false;
  }

  // pos_ at the start of the line after a COPY ... FROM STDIN. psql hands
  // the server every line up to one that is exactly "\." (or to the end of
  // the text) without looking at it; the line break after the marker is
  // left to the blank that follows.
  void scan_copy_data() {
    copy_pending_ = false;
    while (has(pos_)) {
      if (s_[pos_] == '\\' && at(pos_ + 1) == '.' &&
          (!has(pos_ + 2) || at(pos_ + 2) == '\n' || (at(pos_ + 2) == '\r' && at(pos_ + 3) == '\n'))) {
        pos_ += 2;
        return;
      }
      const std::size_t eol = s_.find('\n', pos_);
      pos_ = eol == std::string_view::npos ? s_.size() : eol + 1;
    }
  }

  // pos_ at an unquoted backslash of a psql script. The meta-command and its
  // arguments run to the end of the line; quoted arguments are skipped
  // whole, and "\\" ends the arguments early, SQL going on after it.
  void scan_meta_command() {
    ++pos_;
    char quote = 0;
    while (has(pos_) && s_[pos_] != '\n') {
      const char c = s_[pos_];
      if (quote != 0) {
        if (c == '\\' && quote == '\'' && has(pos_ + 1) && s_[pos_ + 1] != '\n') ++pos_;
        else if (c == quote) quote = 0;
        ++pos_;
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') quote = c;
      else if (c == '\\' && at(pos_ + 1) == '\\') {
        pos_ += 2;
        return;
      }
      ++pos_;
    }
  }

  TokenKind scan_one() {
    if (copy_pending_ && (pos_ == 0 || s_[pos_ - 1] == '\n')) {
      scan_copy_data();
      return TokenKind::CopyData;
    }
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
          if (b == '\n' && copy_pending_) break;  // COPY data begins on the next line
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
        exec_open_at_ = here();
        pos_ += 3;
        while (has(pos_) && is_digit(s_[pos_])) ++pos_;
        exec_depth_open_ = true;
        return TokenKind::ExecCommentOpen;
      }
      const bool hint = at(pos_ + 2) == '+';
      scan_block_comment();
      return hint ? TokenKind::HintComment : TokenKind::BlockComment;
    }

    if (c == '\\' && t_.psql_meta_commands) {
      // "\;" and "\:" put the character itself into the query; a ";" put
      // there ends no statement
      if (at(pos_ + 1) == ';' || at(pos_ + 1) == ':') {
        pos_ += 2;
        return TokenKind::Other;
      }
      scan_meta_command();
      return TokenKind::MetaCommand;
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
  // The current location, kept as two numbers apart from each other rather
  // than a Location: the compiler reads two neighbouring numbers in one wide
  // load, which right after they were stored one by one waits for both
  // stores to land (once per token).
  std::uint64_t line_ = 1;
  std::size_t pos_ = 0;
  std::uint64_t column_ = 1;
  bool exec_depth_open_ = false;
  bool copy_pending_ = false;  // COPY data begins at the next line start
  Location exec_open_at_;
  std::optional<LexError> error_;
  Sink& sink_;
  bool stopped_ = false;
};

}  // namespace scanner

// Scans `sql`, handing every token to `sink.take(token)` (which returns
// false to stop) as lex_each() does, with the sink's call inlined.
template <class Sink>
Result<void, LexError> scan(const LexTraits& traits, std::string_view sql, LexMode mode, Sink& sink) {
  return scanner::Scanner<Sink>(traits, sql, mode, sink).run();
}

}  // namespace velmorine::sql_text::detail
