// jsonb cells re-indented for display. Numbers and strings keep their exact
// source text, so a long or precise number is shown digit for digit instead
// of failing or being rounded.
#include <pgsq/decode.hpp>

#include <json/cell_text.hpp>

namespace velmorine::pgsq {

std::optional<std::string> decode_utf8_problem(std::string_view s);

Result<std::string, PgsqDecodeError> pretty_json_text(std::string_view bytes) {
  if (auto bad = decode_utf8_problem(bytes)) return fail(PgsqDecodeError{PgsqDecodeError::Kind::InvalidUtf8, *bad});
  auto text = json::pretty_cell_text_as_written(bytes);
  if (!text) return fail(PgsqDecodeError{PgsqDecodeError::Kind::InvalidJson, text.error().message()});
  return std::move(*text);
}

}  // namespace velmorine::pgsq
