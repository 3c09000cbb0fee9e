// Where the application's own files are, relative to its executable. The
// build lays the drivers beside each executable (<folder>/drivers); an
// install puts the executable in <prefix>/bin and what ships with it in
// <prefix>/lib/velmorine (scripts/install-desktop.sh).
#pragma once

#include <runtime/result.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace velmorine::app {

// The running executable's path (/proc/self/exe); the system's error text.
Result<std::filesystem::path, std::string> executable_path();

// <prefix>/lib/velmorine for an executable in <prefix>/bin.
std::filesystem::path installed_lib_dir(const std::filesystem::path& exe);

// Where the drivers that ship with the application are looked for, in order:
// beside the executable, then under the install prefix.
std::vector<std::filesystem::path> shipped_driver_folders(const std::filesystem::path& exe);

}  // namespace velmorine::app
