// The private folders the PGlite processes run in: "velmorine-pglite-XXXXXX"
// (0700) under $XDG_RUNTIME_DIR, or /tmp where that is unset or too long for
// a socket path. One holds the unpacked bundle, the socket and the log of one
// serving process. It is locked (DirectoryLock) by the process that made it,
// and by that process's Node.js child, for as long as either lives; its file
// "owner" names the process that made it (pid and start time).
//
// A process that is killed cannot remove its folder, so each new one first
// removes the folders left by processes that have ended.
#pragma once

#include "dir_lock.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace velmorine::drivers::pglite {

inline constexpr const char* run_folder_prefix = "velmorine-pglite-";

struct RunFolder {
  std::string path;  // empty: none was made
  DirectoryLock lock;
};

// Where new folders go.
std::string run_folder_base();
// Every place a folder of ours may be in: the base, and /tmp for the
// processes that ran without $XDG_RUNTIME_DIR.
std::vector<std::string> run_folder_places();

// A new folder under `base`, locked and with its owner record; on failure
// the path is empty and `error` says why.
RunFolder make_run_folder(const std::string& base, std::string& error);

// Removes under `base` each folder that is provably left over: named with
// our prefix, a directory itself (never a symlink, never followed), ours
// (our user, no access for others), with an owner record, unlocked, and the
// process the record names has ended. Anything else is left alone: another
// user's folder, a live process's, one still being made. Nothing is followed
// through a symlink while removing. The number of folders removed.
std::size_t remove_stale_run_folders(const std::string& base);

}  // namespace velmorine::drivers::pglite
