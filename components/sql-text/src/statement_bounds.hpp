// Where a semicolon ends a statement, per dialect, as the engine's own
// command-line client decides it: psql for the PostgreSQL family, SQLite's
// sqlite3_complete() for the SQLite family, and for MySQL the server's
// reading of BEGIN ... END bodies of routines and triggers. Everywhere else
// every semicolon ends one.
//
// Each rule set sees the code tokens of a text in order (never whitespace or
// comments) and answers, for each, whether it ends the statement; it starts
// afresh after answering yes. The splitter's hot loop calls it once per code
// token, so each step is a few compares on the token's kind and length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <runtime/ascii_case.hpp>
#include <sql_text/token.hpp>

namespace velmorine::sql_text::detail::bounds {

// Case-insensitive comparison with an upper-case ASCII word.
inline bool is_word(const Token& t, std::string_view upper) {
  return t.kind == TokenKind::Word && runtime::ascii_iequals(t.text, upper);
}

// Every semicolon ends a statement.
struct PlainRules {
  bool ends_statement(const Token& t) { return t.kind == TokenKind::Semicolon; }
  bool copy_data_follows() const { return false; }
  void end_statement() {}
};

// psql (psqlscan.l): a semicolon ends the statement only outside
// parentheses, and, in a statement that begins CREATE [OR REPLACE]
// {FUNCTION|PROCEDURE}, only outside BEGIN ... END (a CASE opened inside a
// BEGIN closes with END as well). psql knows no keywords: these are the
// first letters of the statement's first four words, as psql keeps them.
// It also remembers a COPY ... FROM STDIN, whose data lines follow it.
struct PsqlRules {
  char first[4] = {0, 0, 0, 0};
  std::uint32_t words = 0;
  std::uint32_t paren_depth = 0;
  std::uint32_t begin_depth = 0;
  bool copy_statement = false;  // the statement begins COPY
  bool after_from = false;      // its last code token was FROM, outside parentheses
  bool from_stdin = false;      // ... FROM STDIN seen
  bool copy_ended = false;      // the statement that just ended was COPY ... FROM STDIN

  bool routine_header() const {
    return first[0] == 'c' &&
           (first[1] == 'f' || first[1] == 'p' || (first[1] == 'o' && first[2] == 'r' && (first[3] == 'f' || first[3] == 'p')));
  }

  void word(const Token& t) {
    const std::size_t n = t.text.size();
    if (words < 4 && (n == 6 || n == 8 || n == 9 || n == 2 || n == 7) &&
        (is_word(t, "CREATE") || is_word(t, "FUNCTION") || is_word(t, "PROCEDURE") || is_word(t, "OR") ||
         is_word(t, "REPLACE")))
      first[words] = static_cast<char>(t.text[0] | 0x20);
    if (words == 0 && n == 4 && is_word(t, "COPY")) copy_statement = true;
    ++words;
    if (paren_depth == 0 && n >= 3 && n <= 5 && routine_header()) {
      if (is_word(t, "BEGIN")) ++begin_depth;
      else if (is_word(t, "CASE")) begin_depth += begin_depth >= 1 ? 1 : 0;
      else if (is_word(t, "END") && begin_depth > 0) --begin_depth;
    }
  }

  bool ends_statement(const Token& t) {
    if (copy_statement) {
      if (after_from && is_word(t, "STDIN")) from_stdin = true;
      after_from = paren_depth == 0 && is_word(t, "FROM");
    }
    switch (t.kind) {
      case TokenKind::Word: word(t); return false;
      case TokenKind::LParen: ++paren_depth; return false;
      case TokenKind::RParen: paren_depth -= paren_depth > 0 ? 1 : 0; return false;
      case TokenKind::Semicolon:
        if (paren_depth != 0 || begin_depth != 0) return false;
        end_statement();
        return true;
      default: return false;
    }
  }

  // Once asked, the answer is spent: the data is skipped only once.
  bool copy_data_follows() {
    const bool r = copy_ended;
    copy_ended = false;
    return r;
  }

  // The statement ends here, by its semicolon or by a meta-command that
  // sends the query buffer.
  void end_statement() {
    const bool copy = from_stdin;
    *this = PsqlRules{};
    copy_ended = copy;
  }
};

// sqlite3_complete() (complete.c): a state machine over the token classes
// below, in which a semicolon ends the statement when it leads back to the
// start state; inside CREATE [TEMP] TRIGGER only "; END ;" does.
struct SqliteRules {
  enum Class : std::uint8_t { Semi, Ws, Other, Explain, Create, Temp, Trigger, End };
  enum State : std::uint8_t { Invalid, Start, Normal, InExplain, InCreate, InTrigger, TriggerSemi, TriggerEnd };

  std::string_view sql;  // the whole text: a word's neighbours decide whether SQLite sees it alone
  std::uint8_t state = Start;

  // SQLite's identifier characters: letters, digits, "_", "$" and every
  // byte from 0x80 (so a non-breaking space is part of a word to it).
  static bool id_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '$' ||
           b >= 0x80;
  }

  Class word_class(const Token& t) const {
    const std::size_t n = t.text.size();
    if (n != 3 && n != 4 && n != 6 && n != 7 && n != 9) return Other;
    const std::size_t at = static_cast<std::size_t>(t.text.data() - sql.data());
    if ((at > 0 && id_char(sql[at - 1])) || (at + n < sql.size() && id_char(sql[at + n]))) return Other;
    switch (n) {
      case 3: return is_word(t, "END") ? End : Other;
      case 4: return is_word(t, "TEMP") ? Temp : Other;
      case 6: return is_word(t, "CREATE") ? Create : Other;
      case 7: return is_word(t, "TRIGGER") ? Trigger : is_word(t, "EXPLAIN") ? Explain : Other;
      default: return is_word(t, "TEMPORARY") ? Temp : Other;
    }
  }

  bool ends_statement(const Token& t) {
    static constexpr std::uint8_t kTrans[8][8] = {
        /*               Semi Ws Other Explain Create Temp Trigger End */
        /* Invalid */ {Start, Invalid, Normal, InExplain, InCreate, Normal, Normal, Normal},
        /* Start   */ {Start, Start, Normal, InExplain, InCreate, Normal, Normal, Normal},
        /* Normal  */ {Start, Normal, Normal, Normal, Normal, Normal, Normal, Normal},
        /* Explain */ {Start, InExplain, InExplain, Normal, InCreate, Normal, Normal, Normal},
        /* Create  */ {Start, InCreate, Normal, Normal, Normal, InCreate, InTrigger, Normal},
        /* Trigger */ {TriggerSemi, InTrigger, InTrigger, InTrigger, InTrigger, InTrigger, InTrigger, InTrigger},
        /* Semi    */ {TriggerSemi, TriggerSemi, InTrigger, InTrigger, InTrigger, InTrigger, InTrigger, TriggerEnd},
        /* End     */ {Start, TriggerEnd, InTrigger, InTrigger, InTrigger, InTrigger, InTrigger, InTrigger},
    };
    const Class c = t.kind == TokenKind::Semicolon ? Semi : t.kind == TokenKind::Word ? word_class(t) : Other;
    state = kTrans[state][c];
    return c == Semi && state == Start;
  }

  bool copy_data_follows() const { return false; }
  void end_statement() { state = Start; }
};

// MySQL and MariaDB: the body of CREATE PROCEDURE, FUNCTION, TRIGGER or
// EVENT (and MariaDB's BEGIN NOT ATOMIC block) is one statement with its
// semicolons, as the server reads it. Outside parentheses, BEGIN and CASE
// open a block, and so do IF, LOOP, REPEAT and WHILE where a statement may
// start; END closes the innermost block (END IF, END LOOP, END REPEAT and
// END WHILE only their own kind). A semicolon ends the statement only when
// no block is open.
struct MysqlRules {
  std::uint32_t code_tokens = 0;
  std::uint32_t paren_depth = 0;
  std::string blocks;            // open blocks, innermost last: B(EGIN) C(ASE) I(F) L(OOP) R(EPEAT) W(HILE)
  bool creating = false;         // the statement begins CREATE
  bool routine = false;          // ... and names a routine, trigger or event (or is BEGIN NOT ATOMIC)
  bool begins = false;           // the statement begins BEGIN
  bool statement_start = false;  // the last code token is one after which a statement may start
  char pending_open = 0;         // IF or REPEAT just seen: a block unless the function IF( or REPEAT( in a CASE
  bool pending_end = false;      // END just seen: the next token says which block it closes

  static char compound_kind(const Token& t) {
    switch (t.text.size()) {
      case 2: return is_word(t, "IF") ? 'I' : 0;
      case 4: return is_word(t, "LOOP") ? 'L' : 0;
      case 5: return is_word(t, "WHILE") ? 'W' : 0;
      case 6: return is_word(t, "REPEAT") ? 'R' : 0;
      default: return 0;
    }
  }

  // Code after which a statement of a body may start: the end of one, a
  // label's colon, the words that introduce a body or a branch, and the
  // routine characteristics that may stand right before a body.
  static bool before_statement(const Token& t) {
    if (t.kind == TokenKind::Semicolon || t.kind == TokenKind::RParen) return true;
    if (t.kind == TokenKind::Operator) return t.text == ":";
    if (t.kind != TokenKind::Word || t.text.size() < 2 || t.text.size() > 13) return false;
    return is_word(t, "BEGIN") || is_word(t, "THEN") || is_word(t, "ELSE") || is_word(t, "DO") || is_word(t, "LOOP") ||
           is_word(t, "REPEAT") || is_word(t, "ROW") || is_word(t, "ATOMIC") || is_word(t, "DETERMINISTIC") ||
           is_word(t, "SQL") || is_word(t, "DATA") || is_word(t, "DEFINER") || is_word(t, "INVOKER");
  }

  // Settles what the token before this one left open.
  void settle(const Token& t) {
    if (pending_open != 0) {
      const bool function = t.kind == TokenKind::LParen && !blocks.empty() && blocks.back() == 'C';
      if (!function) blocks += pending_open;
      pending_open = 0;
    }
    if (pending_end) {
      pending_end = false;
      const char kind = t.kind == TokenKind::Word ? compound_kind(t) : 0;
      if (kind == 0) {
        if (!blocks.empty()) blocks.pop_back();  // END, END CASE, END label
      } else if (!blocks.empty() && blocks.back() == kind) {
        blocks.pop_back();
      }
    }
  }

  bool ends_statement(const Token& t) {
    const std::uint32_t index = code_tokens++;
    const bool may_start = statement_start;
    const bool after_end = pending_end;  // the word after END names what it closes and opens nothing
    statement_start = before_statement(t);
    if (routine) settle(t);
    switch (t.kind) {
      case TokenKind::LParen: ++paren_depth; return false;
      case TokenKind::RParen: paren_depth -= paren_depth > 0 ? 1 : 0; return false;
      case TokenKind::Semicolon:
        if (!blocks.empty()) return false;
        reset();
        return true;
      case TokenKind::Word: break;
      default: return false;
    }
    if (index == 0) {
      creating = is_word(t, "CREATE");
      begins = is_word(t, "BEGIN");
      return false;
    }
    if (index == 1 && begins && is_word(t, "NOT")) {
      routine = true;
      // g++ 12 sees an impossible length in the inlined copy of this one
      // character (its false -Wrestrict and -Wstringop-overflow in
      // std::string's replace, GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)  // (flags clang does not know)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
      blocks = "B";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      return false;
    }
    if (paren_depth != 0) return false;
    if (!routine) {
      routine = creating && (is_word(t, "PROCEDURE") || is_word(t, "FUNCTION") || is_word(t, "TRIGGER") ||
                             is_word(t, "EVENT"));
      return false;
    }
    if (after_end) return false;
    if (is_word(t, "BEGIN")) blocks += 'B';
    else if (is_word(t, "CASE")) blocks += 'C';
    else if (is_word(t, "END")) pending_end = true;
    else if (may_start) {
      const char kind = compound_kind(t);
      if (kind == 'I' || kind == 'R') pending_open = kind;
      else if (kind != 0) blocks += kind;
    }
    return false;
  }

  bool copy_data_follows() const { return false; }
  void end_statement() { reset(); }
  void reset() { *this = MysqlRules{}; }
};

}  // namespace velmorine::sql_text::detail::bounds
