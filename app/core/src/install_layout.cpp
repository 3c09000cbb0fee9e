/*
 * Finds the running executable through /proc and derives from its path the folders where shipped
 * drivers may lie, without checking that they exist.
 */
#include <app/install_layout.hpp>

namespace velmorine::app {

Result<std::filesystem::path, std::string> executable_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return exe;
}

// For /opt/x/bin/app this gives /opt/x/lib/velmorine.
std::filesystem::path installed_lib_dir(const std::filesystem::path& exe) {
  return exe.parent_path().parent_path() / "lib" / "velmorine";
}

std::vector<std::filesystem::path> shipped_driver_folders(const std::filesystem::path& exe) {
  return {exe.parent_path() / "drivers", installed_lib_dir(exe) / "drivers"};
}

}  // namespace velmorine::app
