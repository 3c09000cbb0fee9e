// The dotenv form "env:PATH#NAME" and the dotenv rules it applies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <secret_resolve/dotenv.hpp>
#include <test_support/peers.hpp>

#include "support/resolve_helpers.hpp"

namespace velmorine::secret_resolve {
namespace {

using testing::resolve;
using testing::write_file;
using Kind = SecretResolveError::Kind;

struct DotenvCase {
  const char* name;
  std::string file;
  std::string key;
  // An empty optional means no usable entry for the key, which differs from an entry with an empty
  // value: `K=` gives "".
  std::optional<std::string> value;
};

// The variables are set first because substitution reads the process environment. One is
// explicitly unset so that an entry of that name in the file can supply the value instead.
TEST(Dotenv, Rules) {
  ::setenv("VELMORINE_DOTENV_HOME", "/home/u", 1);
  ::unsetenv("VELMORINE_DOTENV_UNSET");
  ::setenv("VELMORINE", "V", 1);
  // A line that does not parse is skipped without failing the lookup, so `K=a b` followed by
  // `K=ok` gives "ok". A hash opens a comment only at the start of a value or after a blank: `K=v
  // # note` gives "v", but `K=a#b` keeps "a#b". In substitutions the environment wins over an
  // earlier entry, and a name known to neither becomes nothing, so `a${VELMORINE_DOTENV_NOPE}b`
  // gives "ab".
  const DotenvCase cases[] = {
      {"plain", "A=1\nB=2\n", "B", "2"},
      {"first entry wins", "K=one\nK=two\n", "K", "one"},
      {"crlf", "K=v\r\n", "K", "v"},
      {"blanks around", "  K  =  v  \n", "K", "v"},
      {"export prefix", "export K=v\n", "K", "v"},
      {"key named export", "export = x\n", "export", "x"},
      {"key chars", "_a.b9=v\n", "_a.b9", "v"},
      {"case sensitive", "key=v\n", "KEY", std::nullopt},
      {"comment lines", "# K=no\n   # x\n\nK=yes\n", "K", "yes"},
      {"empty value", "K=\n", "K", ""},
      {"value starting with hash", "K=#x\n", "K", ""},
      {"trailing comment", "K=v # note\n", "K", "v"},
      {"hash inside value", "K=a#b\n", "K", "a#b"},
      {"text after blank is unparsable", "K=a b\nK=ok\n", "K", "ok"},
      {"single quotes literal", "K='$VELMORINE_DOTENV_HOME \\n'\n", "K", "$VELMORINE_DOTENV_HOME \\n"},
      {"double quotes group", "K=\"a b\"\n", "K", "a b"},
      {"escapes", "K=\"q\\\"\\\\\\$\\n\"\n", "K", "q\"\\$\n"},
      {"unquoted escapes", "K=a\\ b\\'c\n", "K", "a b'c"},
      {"unknown escape is unparsable", "K=\\t\nK=ok\n", "K", "ok"},
      {"multi-line double quotes", "K=\"line1\nline2\"\n", "K", "line1\nline2"},
      {"multi-line single quotes", "K='a\r\nb'\n", "K", "a\nb"},
      {"unclosed quote", "K=\"abc\n", "K", std::nullopt},
      {"substitute env", "K=$VELMORINE\n", "K", "V"},
      {"braced env", "K=${VELMORINE_DOTENV_HOME}/x\n", "K", "/home/u/x"},
      {"env before earlier entry", "VELMORINE_DOTENV_HOME=file\nK=\"${VELMORINE_DOTENV_HOME}\"\n", "K", "/home/u"},
      {"earlier entry", "VELMORINE_DOTENV_UNSET=mine\nK=${VELMORINE_DOTENV_UNSET}\n", "K", "mine"},
      {"unknown substitutes nothing", "K=a${VELMORINE_DOTENV_NOPE}b\n", "K", "ab"},
      {"unclosed brace", "K=${VELMORINE\nK=ok\n", "K", "ok"},
      {"bom spoils first line", "\xEF\xBB\xBFK=1\nK=2\n", "K", "2"},
      {"non-UTF-8 line skipped", "K=\xFF\nK=good\n", "K", "good"},
      {"unparsable line before", "not an entry\n=x\nK=v\n", "K", "v"},
      {"no newline at end", "K=v", "K", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_dotenv_value(c.file, c.key), c.value) << c.name;
  }
}

TEST(Dotenv, DollarNameStopsAtUnderscore) {
  ::setenv("VELMORINE", "V", 1);
  // Without braces the name ends before the underscore, so `$VELMORINE` becomes "V" and "_KEY"
  // stays as text. Names with underscores need the `${...}` form.
  EXPECT_EQ(find_dotenv_value("K=$VELMORINE_KEY\n", "K"), "V_KEY");
}

TEST(Dotenv, ResolvesFromARealFile) {
  test_support::TempDir dir;
  auto path = dir.path() / ".env";
  write_file(path, "garbage line\nMY_VAR=\"first value\"\nMY_VAR=second\n");
  // Blanks around both the path and the name are dropped before the file is opened and the key
  // looked up.
  auto r = resolve("env: " + path.string() + " # MY_VAR ");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "first value");

  // Only the first '#' separates; the rest belongs to the name.
  auto hashes = resolve("env:" + path.string() + "#MY_VAR#x");
  ASSERT_FALSE(hashes);
  EXPECT_EQ(hashes.error().kind, Kind::EnvNotFoundInFile);
  EXPECT_EQ(hashes.error().message(), "Environment variable `MY_VAR#x` not found in file `" + path.string() + "`");
}

TEST(Dotenv, TheEnvironmentIsNotConsultedForTheKeyItself) {
  test_support::TempDir dir;
  auto path = dir.path() / ".env";
  write_file(path, "OTHER=1\n");
  ::setenv("VELMORINE_DOTENV_ONLY_ENV", "x", 1);
  // The variable is exported but absent from the file, and the lookup fails rather than falling
  // back. The environment serves only substitutions inside values.
  auto r = resolve("env:" + path.string() + "#VELMORINE_DOTENV_ONLY_ENV");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::EnvNotFoundInFile);
}

TEST(Dotenv, MissingFile) {
  // The path is relative, so this relies on the working directory holding no such file.
  auto r = resolve("env:missing.env#MY_VAR");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Io);
  EXPECT_EQ(r.error().message(), "IO error for `missing.env`: No such file or directory");
}

}  // namespace
}  // namespace velmorine::secret_resolve
