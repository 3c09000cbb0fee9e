/*
 * Picks an engine's literal style and writes text as a quoted SQL literal in it.
 */
#include <batch_insert/literal.hpp>

namespace velmorine::batch_insert {

LiteralStyle literal_style_for(connection_config::SqlEngineKind kind) {
  return connection_config::kind_info(kind).literal;
}

void append_quoted(std::string& out, std::string_view text, LiteralStyle style) {
  out.push_back('\'');
  for (char c : text) {
    // Quotes are doubled in both styles, so it's becomes 'it''s'; backslashes only under
    // BackslashEscapes.
    if (c == '\'') out.push_back('\'');
    else if (c == '\\' && style == LiteralStyle::BackslashEscapes) out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
}

}  // namespace velmorine::batch_insert
