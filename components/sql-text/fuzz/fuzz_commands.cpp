// Feeds arbitrary bytes to the lexer and the five statement commands. The
// first byte picks the dialect. Besides not crashing or hanging, the outputs
// keep their promises: tokens cover the input, minify and format keep the
// token sequence, and formatting formatted text changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sql_text/commands.hpp>

#include "lexer_core.hpp"
#include "support/token_sequence.hpp"

namespace st = velmorine::sql_text;
namespace d = velmorine::sql_text::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto dialect = static_cast<st::Dialect>(data[0] % 9);
  const std::string_view sql(reinterpret_cast<const char*>(data + 1), size - 1);

  auto tokens = st::tokenize(dialect, sql);
  if (tokens) {
    std::size_t at = 0;
    for (const auto& t : *tokens) {
      if (t.text.data() != sql.data() + at || t.text.empty()) std::abort();
      at += t.text.size();
    }
    if (at != sql.size()) std::abort();
    const std::string m = st::minify(dialect, sql);
    const auto& traits = d::traits_of(dialect);
    if (st::testing::code_statements(traits, m) != st::testing::code_statements(traits, sql))
      std::abort();
  }
  // The splitter reads PostgreSQL texts as psql scripts (meta-commands, COPY
  // data); only without COPY data does it read the tokens a plain scan reads.
  bool mentions_copy = false;
  for (std::size_t i = 0; i + 4 <= sql.size() && !mentions_copy; ++i)
    mentions_copy = (sql[i] | 0x20) == 'c' && (sql[i + 1] | 0x20) == 'o' && (sql[i + 2] | 0x20) == 'p' &&
                    (sql[i + 3] | 0x20) == 'y';
  const bool script_lexes = static_cast<bool>(d::lex(d::statement_traits_of(dialect), sql, st::LexMode::Strict));
  if (auto positions = st::statements_position(dialect, sql);
      !mentions_copy && static_cast<bool>(positions) != script_lexes) {
    std::abort();
  } else if (positions) {
    // in text order, each one starting where the one before it ended or later
    for (std::size_t i = 1; i < positions->size(); ++i) {
      const auto& a = (*positions)[i - 1];
      const auto& b = (*positions)[i];
      if (b.start_line < a.end_line || (b.start_line == a.end_line && b.start_column < a.end_column)) std::abort();
    }
  }
  (void)st::statement_readonly(dialect, sql);
  const std::string one[] = {std::string(sql)};
  (void)st::ddl_type(dialect, one);

  const std::string f = st::format(sql);
  const auto& ft = d::lex(d::formatter_traits(), sql, st::LexMode::Strict)
                       ? d::formatter_traits()
                       : d::formatter_standard_traits();
  if (d::lex(ft, sql, st::LexMode::Strict)) {
    if (st::testing::code_sequence(ft, f) != st::testing::code_sequence(ft, sql)) std::abort();
    // Without a dialect the reading of backslashes is a guess made per text;
    // only where there is nothing to guess must a second pass agree.
    if (sql.find('\\') == std::string_view::npos && st::format(f) != f) std::abort();
  }
  return 0;
}
