// Sweeping the run folders: only the folders of ours whose owner has
// provably ended go, and nothing is followed through a symlink.
#include "../run_folders.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
namespace pg = velmorine::drivers::pglite;

namespace {

struct Base {
  fs::path path;
  Base() {
    char pattern[] = "/tmp/velmorine-sweep-test-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Base() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A folder made by a child process, which then either ends (its folder left
// behind, as after a kill) or first starts a grandchild that inherits the
// lock, as Node.js does, and stays. The folder's path, and the grandchild.
std::pair<std::string, pid_t> folder_of_another_process(const fs::path& base, const fs::path& victim, bool heir) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    auto folder = pg::make_run_folder(base.string(), error);
    fs::create_directories(fs::path(folder.path) / "node_modules" / "pkg");
    std::ofstream(fs::path(folder.path) / "node_modules" / "pkg" / "index.js") << "x";
    fs::create_directory_symlink(victim, fs::path(folder.path) / "escape");
    pid_t grandchild = -1;
    if (heir && (grandchild = ::fork()) == 0) {
      ::fcntl(folder.lock.descriptor(), F_SETFD, 0);
      ::pause();
      _exit(0);
    }
    const std::string line = folder.path + " " + std::to_string(grandchild) + "\n";
    (void)!::write(report[1], line.data(), line.size());
    _exit(0);  // the folder stays: nothing removes it
  }
  ::close(report[1]);
  const std::string line = read_line(report[0]);
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  const auto space = line.find(' ');
  return {line.substr(0, space), static_cast<pid_t>(std::stol(line.substr(space + 1)))};
}

// This process's start time, field 22 of /proc/self/stat.
std::string own_start_time() {
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string rest = stat.substr(stat.rfind(')') + 2);  // from field 3
  for (int field = 3; field < 22; ++field) rest = rest.substr(rest.find(' ') + 1);
  return rest.substr(0, rest.find(' '));
}

fs::path made_by_hand(const fs::path& base, const std::string& name, const std::string& owner_text, mode_t mode = 0700) {
  const fs::path dir = base / (pg::run_folder_prefix + name);
  fs::create_directory(dir);
  ::chmod(dir.c_str(), mode);
  if (!owner_text.empty()) std::ofstream(dir / "owner") << owner_text;
  return dir;
}

TEST(RunFolders, ASweepRemovesOnlyTheFoldersWhoseOwnerHasProvablyEnded) {
  Base base;
  const fs::path victim = base.path / "victim";
  fs::create_directory(victim);
  std::ofstream(victim / "keep.txt") << "mine";

  std::string error;
  auto live = pg::make_run_folder(base.path.string(), error);
  ASSERT_TRUE(error.empty()) << error;
  const auto [stale, none] = folder_of_another_process(base.path, victim, false);
  const auto [inherited, heir] = folder_of_another_process(base.path, victim, true);
  ASSERT_GT(heir, 0);

  std::map<std::string, bool> removed_expected{
      {live.path, false},
      {stale, true},
      {inherited, false},  // its owner is gone, but a child of it still holds the lock
      // No owner record: still being made.
      {made_by_hand(base.path, "making", "").string(), false},
      // Unlocked, but the record names a process that runs (this one).
      {made_by_hand(base.path, "alive", std::to_string(::getpid()) + " " + own_start_time() + "\n").string(), false},
      // The pid runs, but it is another process than the one recorded.
      {made_by_hand(base.path, "reused", std::to_string(::getpid()) + " 1\n").string(), true},
      // An unreadable record proves nothing.
      {made_by_hand(base.path, "garbled", "not a pid\n").string(), false},
      // Open to others: not a folder this driver made.
      {made_by_hand(base.path, "open", "1 1\n", 0755).string(), false},
  };
  // A symlink with our prefix, to a folder that looks stale: neither goes.
  const fs::path elsewhere = made_by_hand(victim, "target", "1 1\n");
  fs::create_directory_symlink(elsewhere, base.path / (std::string(pg::run_folder_prefix) + "link"));
  removed_expected[(base.path / (std::string(pg::run_folder_prefix) + "link")).string()] = false;
  std::ofstream(base.path / (std::string(pg::run_folder_prefix) + "file")) << "1 1\n";
  removed_expected[(base.path / (std::string(pg::run_folder_prefix) + "file")).string()] = false;
  if (::geteuid() == 0) {
    // Another user's folder.
    const fs::path theirs = made_by_hand(base.path, "theirs", "1 1\n");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    removed_expected[theirs.string()] = false;
  }

  std::size_t want = 0;
  for (const auto& [path, removed] : removed_expected) want += removed;
  EXPECT_EQ(pg::remove_stale_run_folders(base.path.string()), want);
  for (const auto& [path, removed] : removed_expected)
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), removed) << path;
  EXPECT_TRUE(fs::exists(victim / "keep.txt"));
  EXPECT_TRUE(fs::exists(elsewhere / "owner"));

  // Once the heir ends, its folder is left over too.
  ::kill(heir, SIGKILL);
  for (int i = 0; i < 500 && ::kill(heir, 0) == 0; ++i) ::usleep(10000);
  EXPECT_EQ(pg::remove_stale_run_folders(base.path.string()), 1u);
  EXPECT_FALSE(fs::exists(inherited));
  EXPECT_TRUE(fs::exists(live.path));
}

TEST(RunFolders, ANewFolderIsPrivateLockedAndNamesItsOwner) {
  Base base;
  std::string error;
  auto folder = pg::make_run_folder(base.path.string(), error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(fs::path(folder.path).parent_path(), base.path);
  EXPECT_EQ(fs::path(folder.path).filename().string().rfind(pg::run_folder_prefix, 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(folder.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(folder.lock.held());
  std::ifstream in(fs::path(folder.path) / "owner");
  long pid = 0;
  in >> pid;
  EXPECT_EQ(pid, ::getpid());

  auto refused = pg::make_run_folder((base.path / "missing").string(), error);
  EXPECT_TRUE(refused.path.empty());
  EXPECT_EQ(error.rfind("Could not create a private directory for PGlite: ", 0), 0u) << error;
}

}  // namespace
