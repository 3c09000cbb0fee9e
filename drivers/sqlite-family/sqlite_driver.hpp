// The SQLite-family driver over SQLite3 Multiple Ciphers: the qv_ entry
// points all three of our SQLite-family drivers share. Each driver adds only
// its qv_connect (sqlcipher.cpp, libsql.cpp, turso.cpp).
#pragma once

#include "../common/driver_support.hpp"

#include <sqlite3.h>

#include <optional>
#include <string>

namespace velmorine::drivers::sqlite_family {

struct Connection {
  sqlite3* db = nullptr;
  // The text `PRAGMA cipher_version` answers, for a driver that has one.
  std::optional<std::string> cipher_version;
};

struct OpenRequest {
  std::string path;
  bool readonly = false;
  std::string key;     // empty: a plain database
  std::string cipher;  // SQLite3 Multiple Ciphers' scheme name, when keyed
  std::optional<std::string> cipher_version;
};

// The opened and checked connection, or null with the slot filled.
Connection* open_database(const OpenRequest& request, QvErrorSlot* slot);

}  // namespace velmorine::drivers::sqlite_family
