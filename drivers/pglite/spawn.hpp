// Starting PostgreSQL's own programs (initdb, postgres) for the PGlite
// driver. Both refuse to run as root; when we are root the child first
// enters a user namespace of its own in which our user id is an ordinary
// user's ("postgres" when that account exists, else "nobody"), so the
// programs own the data directory as they expect and no file changes owner.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmorine::drivers::pglite {

struct Spawned {
  pid_t pid = -1;
  std::string error;  // why the program could not be started; pid is -1 then
};

// Runs argv[0] (an absolute path) with stdin from /dev/null and stdout and
// stderr into `log_path`, in a process group of its own. With
// `die_with_thread` the child is sent SIGINT (PostgreSQL's fast shutdown) when
// the calling thread ends, which it does at the latest when this process dies.
Spawned spawn(const std::vector<std::string>& argv, const std::string& log_path, bool die_with_thread);

// Waits for the child; its exit code, or 128 + the signal that ended it.
int wait_for(pid_t pid);

}  // namespace velmorine::drivers::pglite
