/*
 * Parses text into a JSON value and throws on bad input, so a mistyped fixture cannot pass for a
 * result.
 */
#include "support/json_values.hpp"

#include <stdexcept>

#include <json/text_reader.hpp>

namespace conncfg_test {

velmorine::json::Value parse_value(std::string_view text) {
  auto value = velmorine::json::parse(text);
  if (!value) throw std::runtime_error("test input is not JSON: " + value.error().message());
  return std::move(*value);
}

}  // namespace conncfg_test
