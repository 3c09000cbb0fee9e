/*
 * Turns one typed console line into a KvCommand and shapes a page of keys into the names the
 * console lists. parse_kv_command splits the line, picks the command by its lower-cased first
 * word, checks the number of arguments and builds the request without touching a store or reading
 * a file. The path of a `set` from a file goes through expand_home on the way. A `search` pattern
 * is compiled during parsing, and filter_key_names applies such a pattern to a page.
 */
#include <kvdb/command.hpp>
#include <kvdb/console.hpp>

#include <re2/re2.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace velmorine::kvdb {
namespace {

// Full Unicode lower-casing, so "GET" and "Get" read alike.
std::string lower_word(const std::string& word) {
  std::string out;
  icu::UnicodeString::fromUTF8(word).toLower().toUTF8String(out);
  return out;
}

KvError command_error(std::string text) { return {KvErrorKind::Command, std::move(text), {}}; }

KvError wrong_length(std::size_t expected, std::size_t found) {
  return command_error("Wrong argument length, expected " + std::to_string(expected) + " but found " +
                       std::to_string(found));
}

KvError wrong_length_either(std::size_t a, std::size_t b, std::size_t found) {
  return command_error("Wrong argument length, expected " + std::to_string(a) + " or " + std::to_string(b) +
                       " but found " + std::to_string(found));
}

std::string home_folder() {
  // An empty HOME counts as unset, so the user database is asked next; an empty result means that
  // no folder is known.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

std::string expand_home(std::string path) {
  if (path.empty() || path[0] != '~') return path;
  // Only the user's own folder is expanded: with HOME=/home/u, "~/a" becomes "/home/u/a", while
  // "~bob/a" stays as typed.
  if (path.size() > 1 && path[1] != '/' && path[1] != '\\') return path;
  std::string home = home_folder();
  if (home.empty()) return path;
  return home + path.substr(1);
}

Result<KvCommand, KvError> parse_kv_command(std::string_view line) {
  std::vector<std::string> words = split_command_line(line);
  if (words.empty()) return fail(KvError::empty_command());
  const std::string word = lower_word(words[0]);
  const std::size_t n = words.size() - 1;
  if (word == "get" || word == "delete") {
    if (n != 1) return fail(wrong_length(1, n));
    if (word == "get") return KvCommand{KvCommand::Get{std::move(words[1])}};
    return KvCommand{KvCommand::Delete{std::move(words[1])}};
  }
  if (word == "set") {
    if (n != 2 && n != 3) return fail(wrong_length_either(2, 3, n));
    // The count decides the form: `set k from` has two arguments and stores the text "from", while
    // `set k from ~/v` has three and names a file.
    if (n == 2)
      return KvCommand{KvCommand::Set{std::move(words[1]), InputValue(GenericValue(std::move(words[2])))}};
    if (lower_word(words[2]) != "from") return fail(command_error("Command 'set' syntax error"));
    return KvCommand{
        KvCommand::Set{std::move(words[1]), InputValue(std::in_place_index<1>, expand_home(std::move(words[3])))}};
  }
  if (word == "search") {
    if (n != 1 && n != 2) return fail(wrong_length_either(1, 2, n));
    KvCommand::Search search{std::move(words[1]), nullptr};
    if (n == 2) {
      RE2::Options options;
      // RE2 would otherwise log a bad pattern itself; the error is returned to the user instead.
      options.set_log_errors(false);
      auto re = std::make_shared<const re2::RE2>(words[2], options);
      if (!re->ok()) return fail(command_error(re->error()));
      search.filter = std::move(re);
    }
    return KvCommand{std::move(search)};
  }
  return fail(command_error("Unknown command: " + word));
}

std::vector<std::string> filter_key_names(const KeysResult& page, const re2::RE2* filter) {
  std::vector<std::string> out;
  out.reserve(page.keys.size() + 1);
  for (const Key& key : page.keys)
    if (!filter || RE2::PartialMatch(key.text(), *filter)) out.push_back(key.text());
  // Marks that more keys follow, even when the filter let none of this page through.
  if (page.cursor) out.push_back("...");
  return out;
}

}  // namespace velmorine::kvdb
