// Literals, environment variables and secret files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <filesystem>
#include <string>

#include <secret_resolve/secret_reference.hpp>
#include <test_support/peers.hpp>

#include "support/resolve_helpers.hpp"

namespace velmorine::secret_resolve {
namespace {

using testing::resolve;
using testing::write_file;
using Kind = SecretResolveError::Kind;

TEST(SecretReference, LiteralsComeBackUnchanged) {
  // Prefixes match only in lower case and with their colon, and a hash has no meaning without one.
  // Blanks skipped while looking for a prefix are still part of a literal. The last text is split
  // in two because a hex escape takes every hex digit after it, and would swallow the E of "ENV".
  for (std::string text : {"", "  plain secret  ", "ENV:HOME", "Env:HOME", "env HOME", "file", "exec", "en",
                           "password#with#hashes", "\xC2\xA0" "ENV:x"}) {
    auto r = resolve(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(*r, text);
  }
}

// Blanks on either side of the name are dropped too, including a trailing line feed.
TEST(SecretReference, EnvironmentVariableWithTrimmedName) {
  ::setenv("VELMORINE_SECRET_TEST", "  value with spaces ", 1);
  // Leading white space (including a no-break space) only hides the prefix.
  for (std::string text : {"env:VELMORINE_SECRET_TEST", "  env:VELMORINE_SECRET_TEST",
                           "env: VELMORINE_SECRET_TEST ", "\xC2\xA0\tenv:VELMORINE_SECRET_TEST\n"}) {
    auto r = resolve(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(*r, "  value with spaces ");  // the value itself is not trimmed
  }
}

// An empty name, an unset variable and a value that is not valid UTF-8 all end in the same error
// kind, so a caller cannot tell from it that the third variable exists.
TEST(SecretReference, MissingOrUnusableVariable) {
  ::unsetenv("VELMORINE_SECRET_UNSET");
  ::setenv("VELMORINE_SECRET_NOT_UTF8", "\xFF\xFE", 1);
  struct Case { const char* text; const char* message; };
  for (auto c : {Case{"env:", "Environment variable `` not found"},
                 Case{"env:VELMORINE_SECRET_UNSET", "Environment variable `VELMORINE_SECRET_UNSET` not found"},
                 Case{"env:VELMORINE_SECRET_NOT_UTF8", "Environment variable `VELMORINE_SECRET_NOT_UTF8` not found"}}) {
    auto r = resolve(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, Kind::EnvNotFound);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(SecretReference, FileContentsWithTrailingBlanksRemoved) {
  test_support::TempDir dir;
  struct Case { std::string contents; std::string expected; };
  // Only the end is trimmed, and by Unicode white space: the last case ends in U+2003, an em
  // space. A byte order mark at the start is kept. An empty or blank file resolves to an empty
  // string, unlike a command without output, which is an error.
  for (const auto& c : {Case{"  abc\n", "  abc"}, Case{"", ""}, Case{" \n\t\r\n", ""},
                        Case{"\xEF\xBB\xBFkey\r\n", "\xEF\xBB\xBFkey"}, Case{"s3cr3t\xE2\x80\x83", "s3cr3t"}}) {
    auto path = dir.path() / "secret.txt";
    // Each case reuses the path; opening the stream truncates the file, so nothing of the previous
    // contents remains.
    write_file(path, c.contents);
    auto r = resolve("file:  " + path.string() + " ");
    ASSERT_TRUE(r) << c.contents;
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(SecretReference, FileSizeLimitIsOneMebibyte) {
  test_support::TempDir dir;
  auto exact = dir.path() / "exact";
  // The limit is inclusive: exactly this many bytes pass, one more fails. The filler is not a
  // blank, so trimming cannot change the size being compared.
  write_file(exact, std::string(max_secret_file_bytes, 'a'));
  auto r = resolve("file:" + exact.string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), max_secret_file_bytes);

  auto over = dir.path() / "over";
  write_file(over, std::string(max_secret_file_bytes + 1, 'a'));
  auto big = resolve("file:" + over.string());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, Kind::FileTooLarge);
  EXPECT_EQ(big.error().message(), "File too large: `" + over.string() + "`");
}

TEST(SecretReference, FileErrorsNameThePathAndTheReason) {
  test_support::TempDir dir;
  auto bad = dir.path() / "latin1.txt";
  // The byte E9 opens a three-byte sequence in UTF-8, so the line feed right after it makes the
  // contents invalid.
  write_file(bad, "caf\xE9\n");
  struct Case { std::string path; std::string reason; };
  // A directory reports the system's own reason, not the "not a regular file" text that devices
  // and FIFOs get. An empty path is tried as a path and fails like a missing one.
  for (const auto& c : {Case{bad.string(), "stream did not contain valid UTF-8"},
                        Case{(dir.path() / "missing").string(), "No such file or directory"},
                        Case{dir.path().string(), "Is a directory"}, Case{"", "No such file or directory"}}) {
    auto r = resolve("file:" + c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind, Kind::Io);
    EXPECT_EQ(r.error().message(), "IO error for `" + c.path + "`: " + c.reason);
  }
}

}  // namespace
}  // namespace velmorine::secret_resolve

namespace velmorine::secret_resolve {
namespace {

TEST(SecretReference, WithoutABlockingPoolFilesAndCommandsFail) {
  auto& rt = testing::test_runtime();
  // Left at its defaults, this context lacks the blocking pool that test_context() supplies. File
  // reads and commands depend on that pool, and must report an error without it rather than crash
  // or wait.
  ResolveContext none;
  // The outer dereference strips the task's own result; what remains is the resolver's value or
  // error.
  auto file = *runtime::block_on(rt.executor(), resolve_secret_reference("file:/etc/hostname", none));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "IO error for `/etc/hostname`: background task failed");
  auto command = *runtime::block_on(rt.executor(), resolve_secret_reference("exec:echo x", none));
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), "Failed to run command: `echo x`");
  // A literal needs no background work, so the same context still resolves it.
  auto literal = *runtime::block_on(rt.executor(), resolve_secret_reference("x", none));
  EXPECT_EQ(literal, "x");
}

}  // namespace
}  // namespace velmorine::secret_resolve

namespace velmorine::secret_resolve {
namespace {

// Whatever a path names, a read stops at the limit or is refused before it
// starts: devices and FIFOs are not regular files, and a file that claims or
// has more than the limit is never read whole.
TEST(SecretReference, HostileFilesAreRefusedWithinTheLimit) {
  test_support::TempDir dir;
  auto fifo = dir.path() / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a resolver that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto sparse = dir.path() / "sparse";
  { std::ofstream create(sparse); }
  // resize_file() needs an existing file, hence the empty one created just before. The size is
  // then far over the limit although nothing was written.
  std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);  // 1 GiB of holes, no disk used

  struct Case { std::string text; std::string message; };
  const std::string not_regular = "`: not a regular file";
  // Targets are tried through both "file:" and "env:PATH#NAME", since a dotenv file must obey the
  // same checks. The key A is never reached: the file is refused before any lookup.
  for (const auto& c : {Case{"file:/dev/zero", "IO error for `/dev/zero" + not_regular},
                        Case{"file:/dev/urandom", "IO error for `/dev/urandom" + not_regular},
                        Case{"env:/dev/zero#A", "IO error for `/dev/zero" + not_regular},
                        Case{"file:" + fifo.string(), "IO error for `" + fifo.string() + not_regular},
                        Case{"env:" + fifo.string() + "#A", "IO error for `" + fifo.string() + not_regular},
                        Case{"file:" + sparse.string(), "File too large: `" + sparse.string() + "`"},
                        Case{"env:" + sparse.string() + "#A", "File too large: `" + sparse.string() + "`"}}) {
    auto r = resolve(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

}  // namespace
}  // namespace velmorine::secret_resolve
