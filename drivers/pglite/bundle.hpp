// What the pglite driver carries inside its own file: the bridge script and
// the PGlite packages it runs under Node.js (built by pack.mjs). Being part of
// the driver file, they are covered by the SHA-256 the driver manager checks
// before the driver loads.
#pragma once

#include <string>

namespace velmorine::drivers::pglite {

// Lays the carried files out under `dir`, which must be a new, empty
// directory that only this user can reach (they are written 0600 in 0700
// folders, never through an existing file or link). Empty on success, else
// why not.
std::string unpack_bundle(const std::string& dir);

}  // namespace velmorine::drivers::pglite
