// The local libSQL driver: a libSQL database file is an SQLite file, opened
// here with SQLite3 Multiple Ciphers (no key).
#include "sqlite_driver.hpp"

namespace d = velmorine::drivers;
namespace sf = velmorine::drivers::sqlite_family;

QV_EXPORT void* qv_connect(const QvLibsqlConnectOptions* options, QvErrorSlot* slot) {
  try {
    sf::OpenRequest request;
    request.path = std::string(d::view(options->path));
    request.readonly = options->readonly != 0;
    return sf::open_database(request, slot);
  } catch (...) {
    d::set_error(slot, "out of memory");
    return nullptr;
  }
}
