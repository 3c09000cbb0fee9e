// Whether a batch of statements that ran changed what the sidebar's table
// list or the editor's completion data show. Only the first two words of each
// text count, matched as keywords (any letter case, never quoted).
#include <sql_text/commands.hpp>

#include "keywords.hpp"

namespace velmorine::sql_text {
namespace {

enum class Effect { None, Suggest, Table };

bool one_of(std::string_view kw, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (kw == w) return true;
  return false;
}

Effect classify(const Token& first, const Token& second) {
  if (first.kind != TokenKind::Word) return Effect::None;
  const bool second_is_word = second.kind == TokenKind::Word || second.kind == TokenKind::QuotedIdent;
  if (!second_is_word) return Effect::None;
  const std::string_view a = keyword_of(first);
  const std::string_view b = keyword_of(second);

  if (one_of(a, {"ALTER", "RENAME", "CREATE", "DROP"})) {
    if (one_of(b, {"DATABASE", "SCHEMA", "TABLE", "VIEW"})) return Effect::Table;
    if (one_of(b, {"FUNCTION", "INDEX", "TYPE"})) return Effect::Suggest;
    if (b == "SEARCH" && (a == "CREATE" || a == "DROP")) return Effect::Suggest;
    return Effect::None;
  }
  if (a == "ATTACH" || a == "DETACH") return b == "DATABASE" ? Effect::Table : Effect::None;
  if (a == "SET") return one_of(b, {"CATALOG", "DATABASE", "SCHEMA"}) ? Effect::Table : Effect::None;
  if (a == "USE") {
    // a plain name (no keyword, or any quoted identifier) is a database too
    if (b.empty() || one_of(b, {"CATALOG", "DATABASE", "SCHEMA"})) return Effect::Table;
  }
  return Effect::None;
}

template <class Text>
DdlType classify_all(Dialect dialect, std::span<const Text> sqls) {
  DdlType result;
  for (const auto& sql : sqls) {
    auto tokens = tokenize(dialect, std::string_view(sql));
    if (!tokens) continue;
    const Token* words[2] = {nullptr, nullptr};
    int found = 0;
    for (const Token& t : *tokens) {
      if (is_whitespace(t.kind)) continue;
      words[found++] = &t;
      if (found == 2) break;
    }
    if (found < 2) continue;
    switch (classify(*words[0], *words[1])) {
      case Effect::Table: return DdlType{true, true};
      case Effect::Suggest: result.suggest = true; break;
      case Effect::None: break;
    }
  }
  return result;
}

}  // namespace

DdlType ddl_type(Dialect dialect, std::span<const std::string> sqls) {
  return classify_all(dialect, sqls);
}

DdlType ddl_type(Dialect dialect, std::span<const std::string_view> sqls) {
  return classify_all(dialect, sqls);
}

}  // namespace velmorine::sql_text
