/*
 * Lists the font families that fontconfig reports, one name per font pattern, sorted by bytes.
 * font_families collects the family names and name languages of a pattern, and choose_family_name
 * picks one of them for the user's language. That language comes from the locale variables through
 * user_language_tag and is read once, so changing the environment later has no effect on the names
 * chosen.
 */
#include <app_commands/font_families.hpp>
#include <runtime/ascii_case.hpp>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace velmorine::app_commands {

// Stops at the codeset or modifier and writes the rest in lower case with hyphens, so
// "de_DE.UTF-8" gives "de-de". A null locale gives an empty tag.
std::string user_language_tag(const char* locale) {
  if (locale == nullptr) return {};
  std::string tag;
  for (const char* p = locale; *p && *p != '.' && *p != '@'; ++p)
    tag += *p == '_' ? '-' : runtime::ascii_lower(*p);
  // "C.UTF-8" has already been cut to "c" here. These locales name no language, and an empty tag
  // makes choose_family_name skip the user's language.
  if (tag == "c" || tag == "posix") return {};
  return tag;
}

std::string choose_family_name(const std::vector<std::string>& names, const std::vector<std::string>& langs,
                               const std::string& user_lang) {
  if (names.empty()) return {};
  // `langs` may be shorter than `names`; a name without a language counts as having an empty one.
  auto lang_of = [&](std::size_t i) { return i < langs.size() ? langs[i] : std::string(); };
  // Returns the first match as a pointer into `names`, or null, so list order settles ties.
  auto find = [&](auto&& match) -> const std::string* {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (match(lang_of(i))) return &names[i];
    return nullptr;
  };
  // "de-de" gives "de". Without a hyphen, find returns npos and substr keeps the whole tag.
  const std::string primary = user_lang.substr(0, user_lang.find('-'));
  if (!user_lang.empty()) {
    if (auto* n = find([&](const std::string& l) { return l == user_lang; })) return *n;
    if (auto* n = find([&](const std::string& l) { return l == primary; })) return *n;
  }
  if (auto* n = find([](const std::string& l) { return l == "en-us"; })) return *n;
  if (auto* n = find([](const std::string& l) { return l == "en"; })) return *n;
  return names.front();
}

namespace {

const std::string& process_language() {
  // Read once per process, like the platform's user locale.
  static const std::string lang = [] {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(var);
      // An empty variable is passed over, but the first non-empty one decides: LC_ALL=C gives no
      // language even when LANG names one.
      if (v && *v) return user_language_tag(v);
    }
    return std::string();
  }();
  return lang;
}

}  // namespace

Result<std::vector<std::string>, std::string> font_families() {
  if (!FcInit()) return fail(std::string("Failed to list font families: fontconfig could not be initialised"));
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
  // The listed patterns carry only the properties named here, so the loops below need both.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr), &FcObjectSetDestroy);
  if (!pattern || !objects) return fail(std::string("Failed to list font families: out of memory"));
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(nullptr, pattern.get(), objects.get()),
                                                              &FcFontSetDestroy);
  if (!set) return fail(std::string("Failed to list font families: fontconfig returned no font list"));

  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(set->nfont));
  for (int i = 0; i < set->nfont; ++i) {
    std::vector<std::string> names, langs;
    FcChar8* s = nullptr;
    // A family can have several names; k walks them until fontconfig reports no further value. The
    // strings belong to the pattern and are copied before the set is freed.
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &s) == FcResultMatch; ++k)
      names.emplace_back(reinterpret_cast<const char*>(s));
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILYLANG, k, &s) == FcResultMatch; ++k)
      langs.emplace_back(reinterpret_cast<const char*>(s));
    if (names.empty()) continue;
    out.push_back(choose_family_name(names, langs, process_language()));
  }
  std::sort(out.begin(), out.end());  // plain byte order
  return out;
}

}  // namespace velmorine::app_commands
