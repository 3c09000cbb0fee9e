// How the formatter treats words: clause words that start a new line and
// indent what follows, words that only start a new line, CASE/END as block
// brackets, and the reserved words it upper-cases.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <sql_text/token.hpp>

namespace velmorine::sql_text::detail {

enum class WordClass : std::uint8_t {
  Plain,            // a name: kept as written
  Reserved,         // upper-cased, laid out inline
  TopLevel,         // SELECT, FROM, WHERE, GROUP BY ...: own line, indents its arguments
  TopLevelNoIndent, // UNION, INTERSECT, EXCEPT ...: own line, no indentation
  Newline,          // AND, OR, WHEN, ELSE, JOIN ...: starts a new line
  OpenBlock,        // CASE
  CloseBlock,       // END
};

struct WordMatch {
  WordClass cls = WordClass::Plain;
  std::size_t last_token = 0;  // index of the phrase's last word token
};

// Classifies the word at tokens[i] (a Word not preceded by "."), matching
// the longest multi-word phrase whose words are separated only by blanks.
WordMatch classify_word(std::span<const Token> tokens, std::size_t i);

}  // namespace velmorine::sql_text::detail
