/*
 * Tries the shipped folders in order: a missing folder, a missing file or a different digest moves
 * on to the next, while any other failure ends the search at once.
 */
#include "shipped.hpp"

#include "file_digest.hpp"
#include "folders.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace velmorine::dylib {

Result<UniqueFd, DriverError> open_shipped(const std::vector<std::filesystem::path>& folders, const DriverSpec& spec) {
  for (const auto& folder : folders) {
    struct stat st{};
    // Other stat failures fall through to check_folder, which reports them.
    if (::stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
    if (auto checked = check_folder(folder); !checked) return fail(std::move(checked.error()));
    auto file = open_present(folder / driver_file_name(spec));
    if (!file) return fail(std::move(file.error()));
    if (!*file) continue;
    auto digest = file_sha256(file->get());
    if (!digest) return fail(std::move(digest.error()));
    if (*digest == spec.sha256) return std::move(*file);
  }
  return UniqueFd();
}

}  // namespace velmorine::dylib
