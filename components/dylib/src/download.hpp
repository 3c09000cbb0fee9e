// Fetches a driver into an exclusive temporary file beside its final place,
// syncs it, checks its digest from the file as written, and only then renames
// it over the old file (a running connection keeps its mapping of the old
// one). The result is the descriptor of the checked file, for loading.
#pragma once

#include "unique_fd.hpp"

#include <dylib/manager.hpp>

namespace velmorine::dylib {

awaitable<Result<UniqueFd, DriverError>> download_driver(DriverSettings settings, DriverSpec spec);

}  // namespace velmorine::dylib
