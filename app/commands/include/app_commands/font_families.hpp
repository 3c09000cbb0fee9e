// The installed font families, one display name each, sorted by their UTF-8
// bytes (upper case before lower case), duplicates kept.
#pragma once

#include <runtime/result.hpp>

#include <string>
#include <vector>

namespace velmorine::app_commands {

// Each family's name in the user's language (from the locale environment),
// else its English name, else its first name.
Result<std::vector<std::string>, std::string> font_families();

// The choice among one family's names: `names` and `langs` run in parallel.
std::string choose_family_name(const std::vector<std::string>& names, const std::vector<std::string>& langs,
                               const std::string& user_lang);

// "de_DE.UTF-8" -> "de-de"; "" when the locale names no language.
std::string user_language_tag(const char* locale);

}  // namespace velmorine::app_commands
