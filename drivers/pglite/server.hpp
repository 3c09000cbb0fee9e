// The PGlite engine behind a data directory. PGlite is PostgreSQL compiled to
// WebAssembly (npm @electric-sql/pglite); this driver runs it under Node.js
// and speaks PostgreSQL's wire protocol with it over a Unix socket. One
// private Node.js process serves each directory, shared by every connection
// of this process to it; the first connection starts it (PGlite makes the
// database when the directory is missing or empty) and the last one to close
// stops it. The process, its socket, its log and the files it runs live in a
// private 0700 directory that goes with it (run_folders.hpp); nothing listens
// on TCP. A directory that another process serves is refused: the serving
// process and its Node.js hold the directory's lock (dir_lock.hpp).
#pragma once

#include "session_turns.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace velmorine::drivers::pglite {

struct Lease {
  std::string key;               // the directory's canonical path; hand it and the generation back to release_server
  std::uint64_t generation = 0;  // which process of the directory serves this lease
  std::string socket_dir;        // where the server's socket is
  std::shared_ptr<SessionTurns> turns;  // shared by the directory's connections
  std::string error;       // non-empty: no server, and nothing to release
};

// `path` as the connection names it: relative to the current directory when
// it is not absolute.
Lease acquire_server(const std::string& path);
void release_server(const std::string& key, std::uint64_t generation);

// The role and database a PGlite directory has.
inline constexpr const char* pglite_user = "postgres";
inline constexpr const char* pglite_database = "postgres";
inline constexpr const char* socket_port = "5432";

}  // namespace velmorine::drivers::pglite
