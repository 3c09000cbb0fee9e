/*
 * Stores the theme as a bare word in a file, applies it to the shell and converts it from and to
 * JSON. Reading the file is lenient and falls back to Auto, while theme_from_json_value rejects
 * whatever it does not know with an error text. get_theme and set_theme answer with JSON text.
 */
#include <app/theme.hpp>

#include <app/data_dir.hpp>

#include <json/text_reader.hpp>
#include <runtime/files.hpp>

#include <fstream>
#include <iterator>

namespace velmorine::app {

std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::Light: return "light";
    case Theme::Dark: return "dark";
    // Leaves the switch, so a value outside the enum also yields "auto".
    case Theme::Auto: break;
  }
  return "auto";
}

Theme read_theme(const std::filesystem::path& file) {
  // Through the bounded reader: a FIFO or device of that name must not hold
  // up start-up, and no theme word is longer than this.
  auto read = runtime::read_regular_file(file.string(), 64);
  if (!read) return Theme::Auto;
  const std::string& text = *read;
  // The match is exact: "dark" followed by a line break reads as Auto. set_theme writes the word
  // alone.
  if (text == "dark") return Theme::Dark;
  if (text == "light") return Theme::Light;
  return Theme::Auto;
}


void apply_theme(platform::Shell& shell, Theme theme) {
  shell.set_theme(theme == Theme::Dark    ? platform::AppTheme::Dark
                  : theme == Theme::Light ? platform::AppTheme::Light
                                          : platform::AppTheme::System);
}

// Accepts a plain string or an object with the word as its single key and null as value: "dark"
// and {"dark":null} both give Dark.
Result<Theme, std::string> theme_from_json_value(std::string_view json_value) {
  auto from_word = [](const std::string& w) -> Result<Theme, std::string> {
    if (w == "auto") return Theme::Auto;
    if (w == "light") return Theme::Light;
    if (w == "dark") return Theme::Dark;
    return fail("unknown variant `" + w + "`, expected one of `auto`, `light`, `dark`");
  };
  auto type_name = [](const json::Value& v) -> const char* {
    switch (v.kind()) {
      case json::Kind::Null: return "null";
      case json::Kind::Bool: return "boolean";
      case json::Kind::Unsigned:
      case json::Kind::Negative:
      case json::Kind::Float: return "number";
      case json::Kind::String: return "string";
      case json::Kind::Array: return "array";
      case json::Kind::Object: return "object";
    }
    return "value";
  };
  auto v = json::parse(json_value);
  if (!v) return fail(std::string("invalid type: invalid JSON, expected string or map"));
  if (v->is_string()) return from_word(v->as_string());
  if (v->is_object()) {
    const auto& members = v->as_object();
    if (members.size() != 1) return fail(std::string("invalid value: map, expected map with a single key"));
    // The key is judged before the value, so {"blue":1} reports the unknown variant, while
    // {"dark":1} reports a number where unit was expected.
    auto r = from_word(members.front().key);
    if (!r) return r;
    if (!members.front().value.is_null())
      return fail(std::string("invalid type: ") + type_name(members.front().value) + ", expected unit");
    return r;
  }
  return fail(std::string("invalid type: ") + type_name(*v) + ", expected string or map");
}

std::string get_theme(const std::filesystem::path& file) {
  // The three names are plain letters, so quoting needs no escapes.
  return "\"" + std::string(theme_name(read_theme(file))) + "\"";
}

Result<std::string, std::string> set_theme(platform::Shell& shell, Theme theme, const std::filesystem::path& file) {
  // Applied before saving, so after a failed save the new look stays although an error is
  // returned.
  apply_theme(shell, theme);
  auto saved = write_file_atomically(file, theme_name(theme));
  if (!saved) return fail("Failed to save the theme: " + saved.error());
  return std::string("null");
}


}  // namespace velmorine::app
