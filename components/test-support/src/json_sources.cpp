/*
 * Helpers for tests that compare JSON parsing across kinds of source: a label for each, and error
 * messages without their position.
 */
#include <test_support/json_sources.hpp>

#include <regex>

namespace json_test {

const char* source_name(Source s) {
  switch (s) {
    case Source::Text: return "text";
    case Source::Value: return "value";
    case Source::Content: return "content";
  }
  return "";
}

std::string without_position(const std::string& message) {
  static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
  std::smatch m;
  if (!std::regex_search(message, m, suffix)) return {};
  return message.substr(0, static_cast<std::size_t>(m.position(0)));
}

}  // namespace json_test
