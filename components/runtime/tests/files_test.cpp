/*
 * Exercises bounded reading, atomic replacement and appending on real files, in a temporary folder
 * made anew for each test. Beyond the results, the tests look at what stays on disk: contents,
 * permission bits, links, and the number of entries, which reveals a leftover temporary file. Some
 * of them change state of the whole process, such as the umask, a resource limit or a signal
 * handler, and put it back before they end.
 */
#include <runtime/files.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::runtime {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart. The removal that follows clears what an
    // earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("files-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code the removal reports failure instead of throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before put returns.
  static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string get(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t mode_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky,
    // so a stray special bit would fail the comparison too.
    return st.st_mode & 07777;
  }
  fs::path dir_;
};

TEST_F(FilesTest, HostileFilesAreRefusedWithAClearTextAndNeverBlock) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = path("sparse");
  // The comma expression creates the empty file first, because truncate only resizes a file that
  // exists, and then passes its path on.
  ASSERT_EQ(::truncate((put(sparse, ""), sparse).c_str(), 1LL << 32), 0);  // 4 GiB, no blocks
  const std::string dir = path("folder");
  fs::create_directory(dir);
  struct Case {
    std::string path;
    std::string text;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {sparse, "file is larger than 1024 bytes"},
      {dir, "Is a directory (os error 21)"},
      {path("absent"), "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // A plain read would never reach the end of /dev/zero, and a blocking open of the FIFO would
    // wait for a writer, so a regression here can hang rather than fail.
    auto r = read_regular_file(c.path, 1024);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().text_with_code(), c.text) << c.path;
  }
}

TEST_F(FilesTest, ReadsUpToTheLimitAndNotOneByteMore) {
  // The two sizes sit on either side of the limit: 1024 bytes pass with a limit of 1024, 1025 do
  // not.
  put(path("exact"), std::string(1024, 'x'));
  put(path("over"), std::string(1025, 'x'));
  auto exact = read_regular_file(path("exact"), 1024);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), 1024u);
  auto over = read_regular_file(path("over"), 1024);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, FileError::Kind::TooLarge);
  // A file that reports no size is bounded by the reads themselves.
  auto proc = read_regular_file("/proc/self/maps", 16);
  // The maps file is generated when read and does not announce its length, so a check of the
  // reported size alone would let it through.
  ASSERT_FALSE(proc);
  EXPECT_EQ(proc.error().kind, FileError::Kind::TooLarge);
}

TEST_F(FilesTest, NewFilesArePrivateAndReplacedFilesKeepTheTighterMode) {
  ::umask(0);  // the mode must not depend on the umask
  // With a umask of 0 nothing is masked away, so 0600 can only come from the mode the writer
  // itself sets.
  ASSERT_TRUE(write_file_atomically(path("new"), "a"));
  EXPECT_EQ(mode_of(path("new")), 0600u);
  // The expected mode is the old one reduced to the owner's read and write bits: 0644 & 0600 is
  // 0600, while 0400 & 0600 stays 0400, so a read-only file does not become writable.
  struct Case {
    mode_t before, after;
  } cases[] = {{0644, 0600}, {0400, 0400}, {0640, 0600}, {0666, 0600}};
  for (auto c : cases) {
    put(path("old"), "old");
    ::chmod(path("old").c_str(), c.before);
    ASSERT_TRUE(write_file_atomically(path("old"), "new"));
    EXPECT_EQ(mode_of(path("old")), c.after) << std::oct << c.before;
    EXPECT_EQ(get(path("old")), "new");
  }
  ::umask(022);
  // Nothing is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FilesTest, AFailedWriteLeavesTheOldFileWhole) {
  put(path("target"), "precious");
  // The write stops half-way, as on a full disk: a file size limit makes
  // write() fail with EFBIG past 4 KiB.
  struct sigaction ignore {}, before {};
  // The default action of SIGXFSZ ends the process; only when it is ignored does write() return
  // the error.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the soft limit is lowered. The hard limit stays, so even an unprivileged process can
  // raise the soft one again.
  rlimit small{4096, old_limit.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto r = write_file_atomically(path("target"), std::string(100000, 'y'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &before, nullptr);
  // The limit and the handler are restored before this point because a failed ASSERT returns from
  // the test at once.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text_with_code(), "File too large (os error 27)");
  EXPECT_EQ(get(path("target")), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, AFullDiskLeavesTheOldFileWhole) {
  const std::string disk = path("disk");
  fs::create_directory(disk);
  // Mounting needs privileges that a normal test run lacks, hence the skip. The 64 KiB file system
  // cannot hold the 200000 bytes written below.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string target = disk + "/export.sql";
  put(target, "precious");
  auto r = write_file_atomically(target, std::string(200000, 'y'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOSPC);
  EXPECT_EQ(get(target), "precious");
  // One entry means the partly written data was removed as well, and no longer takes up room on
  // the full disk.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
  ::umount(disk.c_str());
}

TEST_F(FilesTest, ANameAtTheLengthLimitCanBeReplaced) {
  // 255 bytes is the usual limit for one file name, so a temporary file named after the target
  // plus a suffix could not be created.
  const std::string name(255, 'n');
  put(path(name.c_str()), "old");
  ASSERT_TRUE(write_file_atomically(path(name.c_str()), "new"));
  EXPECT_EQ(get(path(name.c_str())), "new");
}

TEST_F(FilesTest, ALinkAtTheTargetIsReplacedNeverFollowedAndOnlyRegularFilesAreReplaced) {
  put(path("real"), "old");
  ::chmod(path("real").c_str(), 0644);
  fs::create_symlink(path("real"), path("link"));
  ASSERT_TRUE(write_file_atomically(path("link"), "new"));
  EXPECT_FALSE(fs::is_symlink(path("link")));
  EXPECT_EQ(get(path("link")), "new");
  EXPECT_EQ(mode_of(path("link")), 0600u);
  EXPECT_EQ(get(path("real")), "old");
  // A dangling link, and one into a folder, are replaced the same way.
  fs::create_symlink(path("nowhere"), path("dangling"));
  ASSERT_TRUE(write_file_atomically(path("dangling"), "d"));
  EXPECT_EQ(get(path("dangling")), "d");
  EXPECT_FALSE(fs::exists(path("nowhere")));
  {
    auto piecewise = AtomicFile::create(path("link"));
    ASSERT_TRUE(piecewise);
    // The target is exchanged for a link between create and commit, so an earlier look at the path
    // no longer holds. The commit has to replace the link itself and leave the file it points to
    // alone.
    fs::remove(path("link"));
    fs::create_symlink(path("real"), path("link"));
    ASSERT_TRUE(piecewise->write("pieces"));
    ASSERT_TRUE(piecewise->commit());
  }
  EXPECT_FALSE(fs::is_symlink(path("link")));
  EXPECT_EQ(get(path("link")), "pieces");
  EXPECT_EQ(get(path("real")), "old");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  auto fifo = write_file_atomically(path("fifo"), "x");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().text(), "not a regular file");
  fs::create_directory(path("folder"));
  EXPECT_EQ(write_file_atomically(path("folder"), "x").error().code, EISDIR);
}

TEST_F(FilesTest, AppendCreatesAPrivateFileAndRefusesAFifo) {
  ::umask(0);
  ASSERT_TRUE(append_to_file(path("log"), "a"));
  ASSERT_TRUE(append_to_file(path("log"), "b"));
  ::umask(022);
  EXPECT_EQ(get(path("log")), "ab");
  EXPECT_EQ(mode_of(path("log")), 0600u);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // Opening a FIFO for writing without blocking gives ENXIO when nobody reads it; a blocking open
  // would wait here.
  auto r = append_to_file(path("fifo"), "x");  // no reader: the open fails at once
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENXIO);
  put(path("real"), "kept");
  fs::create_symlink(path("real"), path("link"));
  auto through = append_to_file(path("link"), "x");
  ASSERT_FALSE(through);
  // Appending, unlike replacing, refuses a link: ELOOP is what an open that does not follow links
  // reports, and the file behind the link keeps its text.
  EXPECT_EQ(through.error().code, ELOOP);
  EXPECT_EQ(get(path("real")), "kept");
}

}  // namespace
}  // namespace velmorine::runtime
