// The local Turso driver: the database file in SQLite's format, opened with
// SQLite3 Multiple Ciphers; an encryption setting names one of its ciphers
// ("aegis256" is its "aegis"), keyed with the given key. turso_version()
// names the engine that really runs.
#include "sqlite_driver.hpp"

namespace d = velmorine::drivers;
namespace sf = velmorine::drivers::sqlite_family;

namespace {

void turso_version(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_text(context, SQLITE3MC_VERSION_STRING, -1, SQLITE_STATIC);
}

}  // namespace

QV_EXPORT void* qv_connect(const QvTursoConnectOptions* options, QvErrorSlot* slot) {
  try {
    sf::OpenRequest request;
    request.path = std::string(d::view(options->path));
    if (options->encryption) {
      request.cipher = std::string(d::view(options->encryption->cipher));
      if (request.cipher == "aegis256") request.cipher = "aegis";
      request.key = std::string(d::view(options->encryption->key));
      if (request.key.empty()) {
        d::set_error(slot, "Encryption key cannot be empty");
        return nullptr;
      }
    }
    auto* c = sf::open_database(request, slot);
    if (c) sqlite3_create_function(c->db, "turso_version", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &turso_version, nullptr, nullptr);
    return c;
  } catch (...) {
    d::set_error(slot, "out of memory");
    return nullptr;
  }
}
