// The drivers that ship with the application (the build lays them beside its
// executables, an install under its prefix): each is hashed on every use like
// any driver file, and used as it is when its digest matches, so an
// application that has its drivers never needs the download endpoint.
#pragma once

#include "unique_fd.hpp"

#include <dylib/manager.hpp>

#include <filesystem>
#include <vector>

namespace velmorine::dylib {

// The first shipped copy of the driver whose SHA-256 matches, opened for
// loading; none when no folder holds one. A copy that differs is never loaded
// (the data folder's copy or a download stands in for it); a folder or file
// that others may change is Io, not skipped, so a tampered install says so.
Result<UniqueFd, DriverError> open_shipped(const std::vector<std::filesystem::path>& folders, const DriverSpec& spec);

}  // namespace velmorine::dylib
