// Starting the Node.js process that serves a PGlite directory.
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
// stderr into `log_path`, in a process group of its own, with none of our
// other descriptors than `inherited` (which it keeps under their numbers)
// and without the environment's NODE_* settings (a preloaded module or
// another module path must not change what runs). The child is sent SIGINT
// when the calling thread ends, which it does at the latest when this
// process dies.
Spawned spawn(const std::vector<std::string>& argv, const std::string& log_path, const std::vector<int>& inherited);

// Waits for the child; its exit code, or 128 + the signal that ended it.
int wait_for(pid_t pid);

}  // namespace velmorine::drivers::pglite
