// Runs one JSON text through each reading source and reports the outcome as
// one line: "ok " and the record written again, or the error's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <json/text_reader.hpp>
#include <json/typed.hpp>

namespace json_test {

namespace json = velmorine::json;

enum class Source { Text, Value, Content };
inline constexpr Source all_sources[] = {Source::Text, Source::Value, Source::Content};
const char* source_name(Source s);

// Strips " at line L column C" from a text error; empty when it has none.
std::string without_position(const std::string& message);

template <class T>
std::string read_with(Source source, std::string_view text) {
  json::Result<T> r = velmorine::fail(json::Error{});
  if (source == Source::Text) {
    r = json::from_json<T>(text);
  } else {
    auto v = json::parse(text, source == Source::Value ? json::ObjectOrder::Sorted : json::ObjectOrder::Text);
    if (!v) return "unparsable test input: " + v.error().message();
    r = source == Source::Value ? json::from_value<T>(*v) : json::from_content<T>(*v);
  }
  if (r) return "ok " + json::to_json(*r);
  return r.error().message();
}

// One row of a rule-family table. `expect` holds for every source unless an
// override is given; text errors are compared without their position unless
// `text` (which then includes it) is given.
struct Case {
  std::string_view input;
  std::string_view expect;
  std::optional<std::string_view> text = {};
  std::optional<std::string_view> value = {};
  std::optional<std::string_view> content = {};
};

template <class T>
std::vector<std::string> check(const Case& c) {
  std::vector<std::string> failures;
  for (Source s : all_sources) {
    std::string got = read_with<T>(s, c.input);
    std::string want(c.expect);
    if (s == Source::Text) {
      if (c.text) {
        want = *c.text;
      } else if (got.rfind("ok ", 0) != 0) {
        std::string stripped = without_position(got);
        if (stripped.empty()) failures.push_back(std::string("text error without position: ") + got);
        got = stripped.empty() ? got : stripped;
      }
    }
    if (s == Source::Value && c.value) want = *c.value;
    if (s == Source::Content && c.content) want = *c.content;
    if (got != want)
      failures.push_back(std::string(source_name(s)) + " source of " + std::string(c.input) + ": got [" + got +
                         "], want [" + want + "]");
  }
  return failures;
}

}  // namespace json_test

#define EXPECT_JSON_CASES(T, table)                                   \
  for (const auto& c : table)                                         \
    for (const auto& failure : ::json_test::check<T>(c)) ADD_FAILURE() << failure;
