#include <mysql/error.hpp>

namespace velmorine::mysql {

bool MySqlError::connection_lost() const {
  if (kind == MySqlErrorKind::Other) return false;
  switch (code) {
    case 2002:  // can't connect (socket)
    case 2003:  // can't connect (host)
    case 2006:  // server has gone away
    case 2013:  // lost connection during query
    case 2014:  // commands out of sync: the protocol state is unknown
    case 2026:  // TLS failure
    case 2027:  // malformed packet
    case 2055:  // lost connection (extended)
    case 5013:  // network read
    case 5014:  // network write
    case 5015:  // decompression
    case 1053:  // server shutdown in progress
    case 1927:  // connection killed
    case 4031:  // disconnected by the server for inactivity
      return true;
    default:
      return false;
  }
}

}  // namespace velmorine::mysql
