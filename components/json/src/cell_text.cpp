#include <json/cell_text.hpp>

#include <json/write.hpp>

namespace velmorine::json {

std::string pretty_cell_text(Value value) {
  std::string out;
  write_pretty(out, value);
  return out;
}

std::optional<std::vector<std::uint8_t>> bytes_from_json_array(const Array& elements) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(elements.size());
  for (const Value& e : elements) {
    if (!e.is_unsigned() || e.as_unsigned() > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(e.as_unsigned()));
  }
  return bytes;
}

}  // namespace velmorine::json
