// The page's file operations as the shell answers them, whatever the window
// system: written bytes arrive as base64 text and must come back unchanged.
#include <platform/page_operations.hpp>
#include <platform_fake/fake_shell.hpp>
#include <platform_fake/line_reply.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <iterator>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmorine;

namespace {

// Every test gets its own shell, host and temporary folder, so files left by one cannot affect
// another.
struct FileOperations : ::testing::Test {
  platform_fake::FakeShell shell;
  platform::WindowlessHost host;
  test_support::TempDir dir;

  // The file operations answer from another thread: wait for the line.
  std::string call(const std::string& op, const std::string& args) {
    // Shared because the lambda needs to be copyable and a promise is not; the callback's copy
    // also keeps the promise alive until the line is set.
    auto line = std::make_shared<std::promise<std::string>>();
    auto answered = line->get_future();
    platform::InvokeRequest request;
    request.command = "shell:" + op;
    request.payload = args;
    request.window_label = "connections";
    request.reply = std::make_unique<platform_fake::LineReply>([line](std::string l) { line->set_value(std::move(l)); });
    // True is expected even for operations that are refused or not found: those errors come back
    // through the reply as an "err" line, not as an unhandled request.
    EXPECT_TRUE(platform::handle_page_operation(shell, host, request));
    // Blocks without pumping the shell, so an operation tested here has to answer without help
    // from this thread's loop.
    return answered.get();
  }
  std::string path(const char* name) const { return (dir.path() / name).string(); }
  // Reads straight from disk, so a check does not depend on the operations under test. A file that
  // cannot be opened gives an empty string.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(FileOperations, WrittenBytesReadBackUnchanged) {
  const auto file = path("out.bin");
  EXPECT_EQ(call("fs_write_file", R"({"path":")" + file + R"(","base64":"AP8AaGk="})"), "ok null");
  // The length is given because the bytes start with a NUL, where a plain C string would end and
  // compare as empty.
  EXPECT_EQ(contents(file), std::string("\0\xFF\0hi", 5));
  // A binary answer appears here only as the word "bytes"; the content itself is checked by the
  // direct read above.
  EXPECT_EQ(call("fs_read_file", R"({"path":")" + file + R"("})"), "bytes");
  EXPECT_EQ(call("fs_write_text_file", R"({"path":")" + file + R"(","contents":"caf\u00e9"})"), "ok null");
  EXPECT_EQ(call("fs_read_text_file", R"({"path":")" + file + R"("})"), "ok \"caf\xC3\xA9\"");
}

TEST_F(FileOperations, AppendedTextFollowsWhatIsThere) {
  const auto file = path("export.csv");
  EXPECT_EQ(call("fs_write_text_file", R"({"path":")" + file + R"(","contents":"a,b\n"})"), "ok null");
  EXPECT_EQ(call("fs_append_text_file", R"({"path":")" + file + R"(","contents":"1,2\n"})"), "ok null");
  EXPECT_EQ(call("fs_append_text_file", R"({"path":")" + file + R"(","contents":"3,4"})"), "ok null");
  EXPECT_EQ(contents(file), "a,b\n1,2\n3,4");
  // The key is checked for presence: leaving out contents is an error, not an append of nothing.
  EXPECT_EQ(call("fs_append_text_file", R"({"path":")" + file + R"("})"),
            "err \"command shell:fs_append_text_file missing required key contents\"");
}

// A streamed export moves its finished file over the target: a link there is
// replaced, never written through; a partial file is removed.
TEST_F(FileOperations, RenameReplacesTheTargetAndRemoveDropsAFile) {
  const auto part = path(".out.csv.part"), target = path("out.csv"), elsewhere = path("elsewhere.txt");
  std::ofstream(elsewhere) << "not yours";
  // The target starts as a link, so a rename that followed it would overwrite elsewhere.txt and
  // fail the checks below.
  std::filesystem::create_symlink(elsewhere, target);
  EXPECT_EQ(call("fs_write_text_file", R"({"path":")" + part + R"(","contents":"a,b"})"), "ok null");
  EXPECT_EQ(call("fs_rename", R"({"path":")" + part + R"(","newPath":")" + target + R"("})"), "ok null");
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  EXPECT_EQ(contents(target), "a,b");
  EXPECT_EQ(contents(elsewhere), "not yours");
  EXPECT_FALSE(std::filesystem::exists(part));
  // The first rename used up the part file, so repeating it fails on the missing source, and the
  // message names both paths.
  EXPECT_EQ(call("fs_rename", R"({"path":")" + part + R"(","newPath":")" + target + R"("})"),
            "err \"failed to rename old path: " + part + " to new path: " + target +
                " with error: No such file or directory\"");
  EXPECT_EQ(call("fs_rename", R"({"path":")" + part + R"("})"), "err \"command shell:fs_rename missing required key newPath\"");
  EXPECT_EQ(call("fs_remove", R"({"path":")" + target + R"("})"), "ok null");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(contents(elsewhere), "not yours");
}

TEST_F(FileOperations, DamagedBase64IsRefusedAndTheFileKept) {
  const auto file = path("kept.txt");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first call.
  std::ofstream(file) << "before";
  // Text after the padding would have been dropped by a lenient decoder.
  for (const char* bad : {"aGk=aGk=", "aGk*", "a"})
    EXPECT_EQ(call("fs_write_file", R"({"path":")" + file + R"(","base64":")" + bad + R"("})"),
              "err \"invalid base64 contents\"")
        << bad;
  // Holds only if a refused write leaves the target untouched; truncating it before decoding would
  // leave it empty.
  EXPECT_EQ(contents(file), "before");
}

TEST_F(FileOperations, MissingFileAndArgumentsAreClearErrors) {
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the path
  // and system error after it open.
  EXPECT_EQ(call("fs_read_text_file", R"({"path":")" + path("none.txt") + R"("})").rfind("err \"failed to open file at path: ", 0), 0u);
  EXPECT_EQ(call("fs_write_file", R"({"path":"x"})"), "err \"command shell:fs_write_file missing required key base64\"");
  // An operation outside the pages' grant is refused by the grant.
  EXPECT_EQ(call("no_such_op", "{}"), "err \"shell:no_such_op not allowed on window `connections`\"");
  // A granted one this shell does not have is not found.
  EXPECT_EQ(call("updater_check", "{}"), "err \"Command shell:updater_check not found\"");
}

TEST_F(FileOperations, HostileFilesAreRefusedWithoutBlockingOrExhaustingTheShell) {
  // A plain open of a FIFO waits for the other end, and call() has no timeout, so an operation
  // that blocked would hang the test.
  const auto fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = path("huge.bin");
  std::ofstream(sparse).close();
  // 1LL << 34 is 17179869184 bytes, well over the 134217728 (128 MiB) named in the expected error;
  // the shift needs a 64-bit type.
  ASSERT_EQ(::truncate(sparse.c_str(), 1LL << 34), 0);  // 16 GiB reported, no blocks
  const auto folder = path("folder");
  std::filesystem::create_directory(folder);
  // One operation, the path it is given and the exact line it must answer. The append to the FIFO
  // expects the error a non-blocking open for writing gives when nobody is reading.
  struct Case {
    std::string op, path, line;
  } cases[] = {
      {"fs_read_file", "/dev/zero", "err \"failed to open file at path: /dev/zero with error: not a regular file\""},
      {"fs_read_text_file", fifo, "err \"failed to open file at path: " + fifo + " with error: not a regular file\""},
      {"fs_read_file", sparse,
       "err \"failed to read file at path: " + sparse + " with error: file is larger than 134217728 bytes\""},
      {"fs_read_text_file", folder, "err \"failed to open file at path: " + folder + " with error: Is a directory\""},
      {"fs_append_text_file", fifo, "err \"failed to write file at path: " + fifo + " with error: No such device or address\""},
      {"fs_write_text_file", fifo, "err \"failed to write file at path: " + fifo + " with error: not a regular file\""},
      {"fs_write_text_file", folder, "err \"failed to write file at path: " + folder + " with error: Is a directory\""},
  };
  for (const auto& c : cases) {
    // Reads take just a path; the other operations also need contents, or they would fail on the
    // missing key before reaching the file.
    std::string args = c.op == "fs_read_file" || c.op == "fs_read_text_file"
                           ? R"({"path":")" + c.path + R"("})"
                           : R"({"path":")" + c.path + R"(","contents":"x"})";
    EXPECT_EQ(call(c.op, args), c.line) << c.op << " " << c.path;
  }
}

TEST_F(FileOperations, WrittenFilesArePrivateAndAFailedWriteKeepsTheOldFile) {
  const auto file = path("export.sql");
  EXPECT_EQ(call("fs_write_text_file", R"({"path":")" + file + R"(","contents":"new"})"), "ok null");
  EXPECT_EQ(call("fs_append_text_file", R"({"path":")" + path("more.csv") + R"(","contents":"a"})"), "ok null");
  // Both files were created by the shell, one by a write and one by an append, so each way of
  // creating a file is covered.
  for (const auto& p : {file, path("more.csv")}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
  // A full disk: the write fails and the old export is still whole.
  const auto disk = path("disk");
  std::filesystem::create_directory(disk);
  // Mounting needs privileges; without them the test is skipped here, after the permission checks
  // above have already run.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const auto kept = disk + "/kept.sql";
  std::ofstream(kept) << "before";
  // 200000 bytes cannot fit in the 64k (65536 byte) file system, while the six bytes of "before"
  // do.
  const std::string big(200000, 'x');
  EXPECT_EQ(call("fs_write_text_file", R"({"path":")" + kept + R"(","contents":")" + big + R"("})"),
            "err \"failed to write file at path: " + kept + " with error: No space left on device\"");
  EXPECT_EQ(contents(kept), "before");
  // Only kept.sql may remain: a temporary file left by the failed write would make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), std::filesystem::directory_iterator()), 1);
  ::umount(disk.c_str());
}

}  // namespace
