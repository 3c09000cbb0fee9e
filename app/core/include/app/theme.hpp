// The theme setting, its file ".theme" and the two theme commands' bodies.
#pragma once

#include <platform/shell.hpp>
#include <runtime/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace velmorine::app {

enum class Theme { Auto = 0, Light = 1, Dark = 2 };

std::string_view theme_name(Theme theme);

// The file's exact content: "light" or "dark"; anything else, or no readable
// file, is Auto.
Theme read_theme(const std::filesystem::path& file);

void apply_theme(platform::Shell& shell, Theme theme);

// The `theme` argument: the JSON string "auto", "light" or "dark", or an
// object with exactly one of these keys and a null value. The error is the
// reader's text ("unknown variant `{}`, expected one of `auto`, `light`, `dark`").
Result<Theme, std::string> theme_from_json_value(std::string_view json_value);

// get_theme: the JSON reply ("\"auto\"", "\"light\"" or "\"dark\"").
std::string get_theme(const std::filesystem::path& file);
// set_theme: applies, then saves; reply "null". A save that fails leaves the
// theme applied for this run and answers the error, so the page never shows
// a choice as kept that the next start would not find.
Result<std::string, std::string> set_theme(platform::Shell& shell, Theme theme, const std::filesystem::path& file);

}  // namespace velmorine::app
