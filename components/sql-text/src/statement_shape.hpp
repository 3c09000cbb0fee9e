// The statement recogniser: splits a token list into statements and tells
// which shape each one has. It is deliberately no full grammar: it accepts a
// statement when it starts with a known statement word and its brackets
// balance, and it calls a statement read-only only when it positively
// matches one of the read-only shapes, so anything it does not understand
// counts as writing.
#pragma once

#include <span>
#include <vector>

#include <sql_text/token.hpp>

namespace velmorine::sql_text::detail {

// One statement: the tokens between two semicolons (the semicolon itself
// excluded), as indexes into the token list.
struct Segment {
  std::size_t begin;
  std::size_t end;
};

// Segments in text order, including empty ones (only whitespace).
std::vector<Segment> split_segments(std::span<const Token> tokens);

// The code tokens of a segment: whitespace, comments and the markers of
// MySQL executable comments removed.
std::vector<const Token*> code_tokens(std::span<const Token> tokens, Segment segment);
// The same into `out` (cleared first), for a caller that reuses its storage
// from statement to statement.
void code_tokens(std::span<const Token> tokens, Segment segment, std::vector<const Token*>& out);

// Brackets, parentheses and braces are balanced and properly nested.
bool balanced(std::span<const Token* const> code);

// A statement the recogniser accepts: known first word, balanced brackets.
bool parses(std::span<const Token* const> code);

// The statement is one of the read-only kinds (queries without data-changing
// parts, cursor moves, SHOW, USE, DESCRIBE, EXPLAIN, LIST).
bool is_readonly_statement(Dialect dialect, std::span<const Token* const> code);

bool word_is(const Token* token, std::string_view upper);

}  // namespace velmorine::sql_text::detail
