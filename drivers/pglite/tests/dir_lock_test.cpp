// The directory lock as other processes see it: by any name of the
// directory, held on by a child that inherited it, gone with its holders.
#include "../dir_lock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using velmorine::drivers::pglite::DirectoryLock;
using Outcome = DirectoryLock::Outcome;

namespace {

struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/velmorine-lock-test-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The outcome another process gets.
Outcome taken_elsewhere(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    DirectoryLock lock;
    // The outcome travels as the exit code, so its value must fit in eight bits. _exit also keeps
    // the child from running on into the parent's tests.
    _exit(static_cast<int>(DirectoryLock::take(path, lock)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<Outcome>(WEXITSTATUS(status));
}

TEST(DirectoryLock, AnyNameOfTheDirectoryMeetsTheHolderInThisProcessAndInOthers) {
  Folder f;
  fs::create_directory(f.path / "data");
  fs::create_directory_symlink(f.path / "data", f.path / "link");
  DirectoryLock held;
  ASSERT_EQ(DirectoryLock::take((f.path / "data").string(), held), Outcome::Taken);
  // A third spelling of the same directory, counted from the current one, beside the plain path
  // and the symlink.
  const auto relative = fs::relative(f.path / "data" / ".." / "data", fs::current_path()).string();
  for (const std::string& name : {(f.path / "data").string(), (f.path / "link").string(), relative}) {
    DirectoryLock second;
    EXPECT_EQ(DirectoryLock::take(name, second), Outcome::Held) << name;
    EXPECT_FALSE(second.held());
    EXPECT_EQ(taken_elsewhere(name), Outcome::Held) << name;
  }
  held.release();
  // The child that takes the lock here has ended by the time the call returns, so the next take
  // finds the directory free again.
  EXPECT_EQ(taken_elsewhere((f.path / "link").string()), Outcome::Taken);
  DirectoryLock again;
  EXPECT_EQ(DirectoryLock::take((f.path / "data").string(), again), Outcome::Taken);
}

TEST(DirectoryLock, AChildThatInheritedTheLockHoldsItAfterUsUntilItEnds) {
  Folder f;
  DirectoryLock held;
  ASSERT_EQ(DirectoryLock::take(f.path.string(), held), Outcome::Taken);
  // Forked after the take, so the child has its own copy of the lock's descriptor.
  const pid_t child = ::fork();
  if (child == 0) {
    ::fcntl(held.descriptor(), F_SETFD, 0);
    ::pause();
    _exit(0);
  }
  // Only this process lets go; the paused child must still keep others out.
  held.release();
  EXPECT_EQ(taken_elsewhere(f.path.string()), Outcome::Held);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child was reaped just before, so its descriptors are closed and the outcome does not
  // depend on timing.
  EXPECT_EQ(taken_elsewhere(f.path.string()), Outcome::Taken);
}

TEST(DirectoryLock, WhatIsNoDirectoryFails) {
  Folder f;
  { std::FILE* file = std::fopen((f.path / "file").c_str(), "w"); std::fclose(file); }
  DirectoryLock lock;
  EXPECT_EQ(DirectoryLock::take((f.path / "missing").string(), lock), Outcome::Failed);
  // A path that exists but is a plain file must give Failed as well, not Held, and leave the lock
  // object empty.
  EXPECT_EQ(DirectoryLock::take((f.path / "file").string(), lock), Outcome::Failed);
  EXPECT_FALSE(lock.held());
}

}  // namespace
