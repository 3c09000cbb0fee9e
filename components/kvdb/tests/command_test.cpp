// The console language of the Cloudflare Workers KV and S3 consoles: one
// table of lines and what each parses to (or its error text), and the
// search answer built from a page.
#include <kvdb/command.hpp>

#include <re2/re2.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmorine;
using namespace velmorine::kvdb;

namespace {

// One line's parse, as a short text: "get <k>", "delete <k>", "set <k> =<v>",
// "set <k> <path", "search <prefix> /re/", or the error text.
std::string parsed(std::string_view line) {
  auto r = parse_kv_command(line);
  if (!r) return r.error().message();
  // The last branch takes whatever is not Get, Delete or Set, so a further command kind compiles
  // here only if it also has a prefix and a filter.
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, KvCommand::Get>) return "get <" + c.key + ">";
        else if constexpr (std::is_same_v<T, KvCommand::Delete>) return "delete <" + c.key + ">";
        else if constexpr (std::is_same_v<T, KvCommand::Set>) {
          // Alternative 1 of the value is a path; alternative 0 is itself a variant whose first
          // alternative is text. std::get throws on a mismatch, so a value of another kind ends
          // the test with an exception.
          if (c.value.index() == 1) return "set <" + c.key + "> <" + std::get<1>(c.value);
          return "set <" + c.key + "> =" + std::get<0>(std::get<0>(c.value));
        } else {
          return "search <" + c.prefix + ">" + (c.filter ? " /" + c.filter->pattern() + "/" : "");
        }
      },
      r->command);
}

// Counts leave out the command word, and an empty quoted argument is dropped before counting, so
// set k "" counts 1. Single quotes do not group: 'a b' makes two arguments, three with k, and the
// middle one is not from, hence a syntax error and not a count error.
TEST(KvCommandLanguage, ParseTable) {
  // Must come before the parsing below, since a lone ~ or a leading ~/ is replaced by HOME; ~bob
  // stays as typed.
  setenv("HOME", "/home/tester", 1);
  // Only as the middle of three arguments does from introduce a path; in "set k from" it is the
  // value. A backslash is dropped before a quote but kept elsewhere, as in C:\data\v.bin.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "Empty Command"},
      {"   \t ", "Empty Command"},
      {"GET mykey", "get <mykey>"},
      {"Get mykey", "get <mykey>"},
      {"get MyKey", "get <MyKey>"},
      {"get", "Wrong argument length, expected 1 but found 0"},
      {"get a b", "Wrong argument length, expected 1 but found 2"},
      {"delete", "Wrong argument length, expected 1 but found 0"},
      {"DELETE k", "delete <k>"},
      {"set k", "Wrong argument length, expected 2 or 3 but found 1"},
      {"set a b c d", "Wrong argument length, expected 2 or 3 but found 4"},
      {"set k v w", "Command 'set' syntax error"},
      {"set k FROM C:\\data\\v.bin", "set <k> <C:\\data\\v.bin"},
      {"set k from", "set <k> =from"},
      {"set k from ~/v.txt", "set <k> </home/tester/v.txt"},
      {"set k from ~", "set <k> </home/tester"},
      {"set k from ~bob/v.txt", "set <k> <~bob/v.txt"},
      {"set k \"a b\"", "set <k> =a b"},
      {"set k 'a b'", "Command 'set' syntax error"},
      {"set k \"\"", "Wrong argument length, expected 2 or 3 but found 1"},
      {"set k \"say \"\"hi\"\"\"", "set <k> =say \"hi\""},
      {"set k \\\"q", "set <k> =\"q"},
      {"set k from dir\\", "set <k> <dir\\"},
      {"search", "Wrong argument length, expected 1 or 2 but found 0"},
      {"search \"\"", "Wrong argument length, expected 1 or 2 but found 0"},
      {"search user:", "search <user:>"},
      {"search docs \\.md$", "search <docs> /\\.md$/"},
      {"search a b c", "Wrong argument length, expected 1 or 2 but found 3"},
      {"list", "Unknown command: list"},
      {"LIST x", "Unknown command: list"},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(parsed(line), want) << line;
}

TEST(KvCommandLanguage, BadFilterShowsTheCompilerText) {
  auto r = parse_kv_command("search p [abc");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, KvErrorKind::Command);
  // The wording comes from RE2, so only a fragment of it is compared.
  EXPECT_NE(r.error().message().find("missing ]"), std::string::npos) << r.error().message();
  // The count is judged before the expression is compiled.
  EXPECT_EQ(parsed("search p [abc extra"), "Wrong argument length, expected 1 or 2 but found 3");
}

TEST(KvCommandLanguage, SearchAnswerFiltersOnePageAndMarksMore) {
  KeysResult page{{Key::string("admin:1"), Key::string("user:1"), Key::string("x-admin")}, Cursor(std::string("c"))};
  re2::RE2 admin("admin");
  // The filter matches anywhere in a name, so x-admin passes too. The closing "..." stands for the
  // cursor, not for a name, and appears even when no name matches.
  EXPECT_EQ(filter_key_names(page, &admin), (std::vector<std::string>{"admin:1", "x-admin", "..."}));
  re2::RE2 none("^zzz");
  EXPECT_EQ(filter_key_names(page, &none), (std::vector<std::string>{"..."}));
  page.cursor.reset();
  EXPECT_EQ(filter_key_names(page, &none), (std::vector<std::string>{}));
  // A null filter lets each name through, in page order.
  EXPECT_EQ(filter_key_names(page, nullptr), (std::vector<std::string>{"admin:1", "user:1", "x-admin"}));
}

}  // namespace
