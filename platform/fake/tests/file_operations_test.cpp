// The page's file operations as the shell answers them, whatever the window
// system: written bytes arrive as base64 text and must come back unchanged.
#include <platform/page_operations.hpp>
#include <platform_fake/fake_shell.hpp>
#include <platform_fake/line_reply.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace velmorine;

namespace {

struct NoHost final : platform::PageHost {
  bool page_operation(std::string_view, const std::string&, const std::string&,
                      std::unique_ptr<platform::Reply>&) override {
    return false;
  }
};

struct FileOperations : ::testing::Test {
  platform_fake::FakeShell shell;
  NoHost host;
  test_support::TempDir dir;

  std::string call(const std::string& op, const std::string& args) {
    std::string line;
    platform::InvokeRequest request;
    request.command = "shell:" + op;
    request.payload = args;
    request.window_label = "connections";
    request.reply = std::make_unique<platform_fake::LineReply>([&line](std::string l) { line = std::move(l); });
    EXPECT_TRUE(platform::handle_page_operation(shell, host, request));
    return line;
  }
  std::string path(const char* name) const { return (dir.path() / name).string(); }
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(FileOperations, WrittenBytesReadBackUnchanged) {
  const auto file = path("out.bin");
  EXPECT_EQ(call("fs_write_file", R"({"path":")" + file + R"(","base64":"AP8AaGk="})"), "ok null");
  EXPECT_EQ(contents(file), std::string("\0\xFF\0hi", 5));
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
  EXPECT_EQ(call("fs_append_text_file", R"({"path":")" + file + R"("})"),
            "err \"command shell:fs_append_text_file missing required key contents\"");
}

TEST_F(FileOperations, DamagedBase64IsRefusedAndTheFileKept) {
  const auto file = path("kept.txt");
  std::ofstream(file) << "before";
  // Text after the padding would have been dropped by a lenient decoder.
  for (const char* bad : {"aGk=aGk=", "aGk*", "a"})
    EXPECT_EQ(call("fs_write_file", R"({"path":")" + file + R"(","base64":")" + bad + R"("})"),
              "err \"invalid base64 contents\"")
        << bad;
  EXPECT_EQ(contents(file), "before");
}

TEST_F(FileOperations, MissingFileAndArgumentsAreClearErrors) {
  EXPECT_EQ(call("fs_read_text_file", R"({"path":")" + path("none.txt") + R"("})").rfind("err \"failed to open file at path: ", 0), 0u);
  EXPECT_EQ(call("fs_write_file", R"({"path":"x"})"), "err \"command shell:fs_write_file missing required key base64\"");
  // An operation outside the pages' grant is refused by the grant.
  EXPECT_EQ(call("no_such_op", "{}"), "err \"shell:no_such_op not allowed on window `connections`\"");
  // A granted one this shell does not have is not found.
  EXPECT_EQ(call("updater_check", "{}"), "err \"Command shell:updater_check not found\"");
}

}  // namespace
