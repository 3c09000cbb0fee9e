#include <app/theme.hpp>

#include <app/data_dir.hpp>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace velmorine::app {

std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::Light: return "light";
    case Theme::Dark: return "dark";
    case Theme::Auto: break;
  }
  return "auto";
}

Theme read_theme(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Theme::Auto;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text == "dark") return Theme::Dark;
  if (text == "light") return Theme::Light;
  return Theme::Auto;
}


void apply_theme(platform::Shell& shell, Theme theme) {
  shell.set_theme(theme == Theme::Dark    ? platform::AppTheme::Dark
                  : theme == Theme::Light ? platform::AppTheme::Light
                                          : platform::AppTheme::System);
}

Result<Theme, std::string> theme_from_json_value(std::string_view json_value) {
  auto v = nlohmann::json::parse(json_value, nullptr, false);
  auto from_word = [](const std::string& w) -> Result<Theme, std::string> {
    if (w == "auto") return Theme::Auto;
    if (w == "light") return Theme::Light;
    if (w == "dark") return Theme::Dark;
    return fail("unknown variant `" + w + "`, expected one of `auto`, `light`, `dark`");
  };
  if (v.is_string()) return from_word(v.get<std::string>());
  if (v.is_object()) {
    if (v.size() != 1) return fail(std::string("invalid value: map, expected map with a single key"));
    auto it = v.begin();
    auto r = from_word(it.key());
    if (!r) return r;
    if (!it.value().is_null()) return fail(std::string("invalid type: ") + it.value().type_name() + ", expected unit");
    return r;
  }
  return fail(std::string("invalid type: ") + (v.is_discarded() ? "invalid JSON" : v.type_name()) +
              ", expected string or map");
}

std::string get_theme(const std::filesystem::path& file) {
  return "\"" + std::string(theme_name(read_theme(file))) + "\"";
}

std::string set_theme(platform::Shell& shell, Theme theme, const std::filesystem::path& file) {
  apply_theme(shell, theme);
  (void)write_file_atomically(file, theme_name(theme));
  return "null";
}


}  // namespace velmorine::app
