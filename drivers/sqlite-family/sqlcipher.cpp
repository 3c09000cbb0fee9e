// The SQLCipher driver: SQLite3 Multiple Ciphers with its SQLCipher scheme
// (version 4 defaults), keyed with the configuration's key; an empty key
// opens a plain database.
#include "sqlite_driver.hpp"

namespace d = velmorine::drivers;
namespace sf = velmorine::drivers::sqlite_family;

QV_EXPORT void* qv_connect(const QvSqlCipherConnectOptions* options, QvErrorSlot* slot) {
  try {
    sf::OpenRequest request;
    request.path = std::string(d::view(options->path));
    request.readonly = options->readonly != 0;
    request.key = std::string(d::view(options->key));
    request.cipher = "sqlcipher";
    request.cipher_version = std::string(SQLITE3MC_VERSION_STRING);
    return sf::open_database(request, slot);
  } catch (...) {
    d::set_error(slot, "out of memory");
    return nullptr;
  }
}
