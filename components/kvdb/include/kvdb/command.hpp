// The console language of the Cloudflare Workers KV and S3 backends: four
// commands (search, get, set, delete) read from one line, and the answer of
// a search built from one listing page.
//
//   auto cmd = parse_kv_command("set k from ~/v.txt");   // Set{k, path "/home/me/v.txt"}
//   if (!cmd) return fail(std::move(cmd.error()));       // KvError Command, its text as shown
#pragma once

#include <kvdb/error.hpp>
#include <kvdb/values.hpp>
#include <runtime/result.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace re2 {
class RE2;
}

namespace velmorine::kvdb {

struct KvCommand {
  struct Search {
    std::string prefix;
    std::shared_ptr<const re2::RE2> filter;  // none without a second word
  };
  struct Get {
    std::string key;
  };
  struct Set {
    std::string key;
    InputValue value;  // the typed word as text, or a local file's path
  };
  struct Delete {
    std::string key;
  };
  std::variant<Search, Get, Set, Delete> command;
};

// Fails with KvError Command holding one of the parse texts: "Empty Command",
// "Unknown command: {}", "Command 'set' syntax error", the expression's own
// compile error, "Wrong argument length, expected {} but found {}" and
// "Wrong argument length, expected {} or {} but found {}".
Result<KvCommand, KvError> parse_kv_command(std::string_view line);

// "~", "~/..." (and "~\...") start in the user's home folder; anything else
// stays as typed.
std::string expand_home(std::string path);

// The page's key texts (those the filter finds a match in, when there is
// one), then "..." when the listing has more.
std::vector<std::string> filter_key_names(const KeysResult& page, const re2::RE2* filter);

}  // namespace velmorine::kvdb
