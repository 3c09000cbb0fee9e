// Feeds arbitrary bytes to the parser, the skipper and the typed reader, and
// checks that whatever parses is written back to text that parses to the
// same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <json/text_reader.hpp>
#include <json/typed.hpp>
#include <json/write.hpp>

namespace json = velmorine::json;

namespace {

struct Inner {
  std::string host;
  std::optional<std::uint16_t> port;
};
// Mixes a string, a flag, an array of nested records and a free-form value, so one input can reach
// several typed readers.
struct Outer {
  std::string path;
  bool readonly = false;
  std::vector<Inner> items;
  json::Value extra;
};

}  // namespace

template <>
struct json::Schema<Inner> : json::Record<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{json::field("host", &Inner::host), json::field("port", &Inner::port)};
};
template <>
struct json::Schema<Outer> : json::Record<Outer> {
  static constexpr std::string_view name = "Outer";
  static constexpr auto fields = std::tuple{json::field("path", &Outer::path),
                                            json::field("readonly", &Outer::readonly).defaulted(),
                                            json::field("items", &Outer::items), json::field("extra", &Outer::extra)};
};

// A broken property aborts, which libFuzzer reports as a crash; rejected input is a normal outcome
// and returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto ordered = json::parse(text, json::ObjectOrder::Text);
  auto sorted = json::parse(text, json::ObjectOrder::Sorted);
  // Member order may change the resulting value but never whether the text is accepted.
  if (ordered.has_value() != sorted.has_value()) std::abort();
  if (!ordered && ordered.error().line == 0) std::abort();  // every text error has a position

  // Checked one way only: text that can be skipped yet does not parse is let through.
  json::TextReader skipper(text);
  auto skipped = skipper.ignore_value();
  if (ordered && !skipped) std::abort();  // what parses can be skipped

  if (ordered) {
    for (const std::string& again : {json::to_compact(*ordered), json::to_pretty(*ordered)}) {
      // Read back in Text order, like the value it is compared with.
      auto reparsed = json::parse(again, json::ObjectOrder::Text);
      if (!reparsed || !(*reparsed == *ordered)) std::abort();
    }
    // Valid JSON need not fit Outer, so a refusal here is ignored. Once it fits, its written form
    // must read again, though the fields are not compared.
    auto typed = json::from_value<Outer>(*sorted);
    if (typed) {
      auto back = json::from_json<Outer>(json::to_json(*typed));
      if (!back) std::abort();
    }
  }
  // Runs on the raw text even when parsing failed, so the typed reader meets malformed input as
  // well. Its errors need a line too, including for a text such as 5, which is valid JSON but not
  // an Outer.
  auto typed_text = json::from_json<Outer>(text);
  if (!typed_text && typed_text.error().line == 0) std::abort();
  return 0;
}
