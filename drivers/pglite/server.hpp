// The PostgreSQL server behind a PGlite data directory. A PGlite database is
// a PostgreSQL data directory; this driver serves it with the system's own
// PostgreSQL server, one private server per directory, shared by every
// connection of this process to that directory. The server is started by the
// first connection (after initdb when the directory is missing or empty) and
// stopped when the last one closes. It listens only on a Unix socket in a
// private 0700 directory, never on TCP.
#pragma once

#include <string>

namespace velmorine::drivers::pglite {

struct Lease {
  std::string key;         // the directory's canonical path; hand it back to release_server
  std::string socket_dir;  // where the server's socket is
  std::string error;       // non-empty: no server, and nothing to release
};

// `path` as the connection names it: relative to the current directory when
// it is not absolute.
Lease acquire_server(const std::string& path);
void release_server(const std::string& key);

// The role and database a new PGlite directory has.
inline constexpr const char* pglite_user = "postgres";
inline constexpr const char* pglite_database = "postgres";
inline constexpr const char* socket_port = "5432";

}  // namespace velmorine::drivers::pglite
