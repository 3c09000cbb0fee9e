// Where the data folder is: beside an executable the user owns, else in the
// user's own data folder; and what the system tells about an executable's
// folder.
#include <app/data_dir.hpp>
#include <app/install_layout.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::app {
namespace {

namespace fs = std::filesystem;

// The facts are written out by hand, so the choice is tested apart from how they are gathered. A
// folder that is the user's own wins, except when root runs an install; otherwise the data home is
// used, with velmorine/.velmorine below it.
TEST(DataDirChoice, BesideAnOwnExecutableElseTheUsersOwnFolder) {
  struct Case {
    std::string what;
    // The values stand in this order: executable, whether its folder is the user's own, whether it
    // is installed, XDG_DATA_HOME, HOME, the account's home and, in the two root cases, a closing
    // true.
    DataDirFacts facts;
    std::string want;  // the folder, or the error text
  };
  const fs::path exe = "/home/ann/build/app/velmorine";
  const fs::path installed = "/usr/local/bin/velmorine";
  // Two rows differ in outcome only through the root flag: an own, installed copy in
  // /home/ann/.local/bin keeps its data beside it, while the same flags for root lead to
  // /root/.local/share. An absolute XDG_DATA_HOME replaces the home and .local/share part, so
  // /data/ann gives /data/ann/velmorine/.velmorine.
  const std::vector<Case> cases = {
      {"a build folder of the user's own", {exe, true, false, "", "/home/ann", "/home/ann"},
       "/home/ann/build/app/.velmorine"},
      {"someone else's copy, or a folder others may write", {exe, false, false, "", "/home/bob", "/home/bob"},
       "/home/bob/.local/share/velmorine/.velmorine"},
      {"an install for every user", {installed, false, true, "", "/home/bob", "/home/bob"},
       "/home/bob/.local/share/velmorine/.velmorine"},
      {"root and a root-owned install for every user", {installed, true, true, "", "/root", "/root", true},
       "/root/.local/share/velmorine/.velmorine"},
      {"root and a copy of its own", {"/root/build/app/velmorine", true, false, "", "/root", "/root", true},
       "/root/build/app/.velmorine"},
      {"an install into the user's own prefix, as before", {"/home/ann/.local/bin/velmorine", true, true, "", "/home/ann", "/home/ann"},
       "/home/ann/.local/bin/.velmorine"},
      {"XDG_DATA_HOME names the data home", {installed, false, true, "/data/ann", "/home/ann", "/home/ann"},
       "/data/ann/velmorine/.velmorine"},
      {"a relative XDG_DATA_HOME is ignored", {installed, false, true, "rel/data", "/home/ann", "/home/ann"},
       "/home/ann/.local/share/velmorine/.velmorine"},
      {"no HOME: the account's home", {installed, false, true, "", "", "/var/lib/svc"},
       "/var/lib/svc/.local/share/velmorine/.velmorine"},
      {"no home at all", {installed, false, true, "", "", ""}, "Home directory not found"},
      {"an executable without a folder", {"velmorine", true, false, "", "/home/ann", "/home/ann"},
       "Executable directory not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto chosen = choose_data_dir(c.facts);
    // Folder and error text share one expected column, so failures are checked by the same loop.
    EXPECT_EQ(chosen ? chosen->string() : chosen.error(), c.want);
  }
}

// Here real folders are made and data_dir_facts reads them. Write permission for the group alone
// is enough to lose the status of the user's own, and the sticky bit does not restore it.
TEST(DataDirChoice, TheFactsComeFromTheExecutablesFolder) {
  test_support::TempDir temp;
  struct Case {
    std::string what;
    fs::path exe;
    mode_t folder_mode;
    uid_t owner;  // 0: the running user
    bool own;
    bool installed;
  };
  std::vector<Case> cases = {
      {"a build folder", temp.path() / "build" / "app" / "velmorine", 0755, 0, true, false},
      {"a folder the group may write", temp.path() / "shared" / "velmorine", 0775, 0, false, false},
      {"a folder everyone may write (sticky, as /tmp)", temp.path() / "tmp" / "velmorine", 01777, 0, false, false},
      {"an install", temp.path() / "prefix" / "bin" / "velmorine", 0755, 0, true, true},
  };
  // Giving a folder to another user needs root, so this case is added only when the test runs as
  // root.
  if (::geteuid() == 0) cases.push_back({"another user's folder", temp.path() / "theirs" / "velmorine", 0755, 65534, false, false});
  // This lib/velmorine next to prefix/bin is what makes the install case count as installed; the
  // other cases have no such folder beside theirs.
  fs::create_directories(temp.path() / "prefix" / "lib" / "velmorine");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.exe.parent_path());
    std::ofstream(c.exe) << "#!/bin/sh\n";
    // The mode is set explicitly because create_directories is subject to the umask, which could
    // clear the group and other write bits under test.
    ASSERT_EQ(::chmod(c.exe.parent_path().c_str(), c.folder_mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(c.exe.parent_path().c_str(), c.owner, c.owner), 0);
    }
    auto facts = data_dir_facts(c.exe);
    EXPECT_EQ(facts.exe_folder_is_users_own, c.own);
    EXPECT_EQ(facts.installed, c.installed);
  }
}

TEST(DataDirChoice, FoldersMadeOnTheWayArePrivate) {
  test_support::TempDir temp;
  // Under this umask an ordinary mkdir would give 0755, so the 0700 found below must come from
  // open_data_dir itself. The umask belongs to the whole process and is put back right after the
  // call.
  const mode_t old = ::umask(022);
  const fs::path root = temp.path() / "home" / ".local" / "share" / "velmorine" / ".velmorine";
  DataDir dir = open_data_dir(root);
  ::umask(old);
  EXPECT_EQ(dir.root, root);
  // Walks up from .velmorine through velmorine, share and .local to home, five folders in all, and
  // stops before the temporary folder, which open_data_dir did not make.
  for (fs::path p = root; p != temp.path(); p = p.parent_path()) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
}

// The order of the results is part of the check. For /usr/local/bin/velmorine the first folder
// sits in bin itself, and the second replaces bin with lib/velmorine.
TEST(InstallLayout, ShippedDriversBesideTheExecutableThenUnderThePrefix) {
  EXPECT_EQ(shipped_driver_folders("/opt/v/build/app/velmorine"),
            (std::vector<fs::path>{"/opt/v/build/app/drivers", "/opt/v/build/lib/velmorine/drivers"}));
  EXPECT_EQ(shipped_driver_folders("/usr/local/bin/velmorine"),
            (std::vector<fs::path>{"/usr/local/bin/drivers", "/usr/local/lib/velmorine/drivers"}));
}

}  // namespace
}  // namespace velmorine::app
