// Where a driver may be loaded from: code loaded from a folder runs in the
// process, so a folder or file that someone the user does not already trust
// could change is refused, wherever it is (a shipped folder, the data
// folder's own).
#pragma once

#include "unique_fd.hpp"

#include <dylib/error.hpp>
#include <runtime/result.hpp>

#include <filesystem>

namespace velmorine::dylib {

// Creates the drivers directory (0700) when missing and `create` asks for it;
// Io when it cannot be made, when it is not a directory, or when it may be
// changed by others (see check_folder).
Result<void, DriverError> prepare_directory(const std::filesystem::path& directory, bool create);

// Io unless `folder` is a directory that neither group nor others may write,
// owned by a trusted user: root, the running user, or the owner of the
// running executable (who decides what runs anyway).
Result<void, DriverError> check_folder(const std::filesystem::path& folder);

// The present driver file opened for reading, none when it is absent, Io
// otherwise. Only a regular file that others may not write: a FIFO or device
// put in its place would hang or never end the digest, and a file changed
// between its digest and its load would run unchecked code.
Result<UniqueFd, DriverError> open_present(const std::filesystem::path& path);

}  // namespace velmorine::dylib
