#include <mysql/error.hpp>

namespace velmorine::mysql {

runtime::FailureCause MySqlError::cause() const {
  using runtime::FailureCause;
  if (known_cause) return *known_cause;
  if (kind == MySqlErrorKind::Other) return FailureCause::Unclassified;
  switch (code) {
    case 1044:  // access denied to the database
    case 1045:  // access denied for the user
    case 1698:  // access denied, no password given
    case 1820:  // the password must be reset first
    case 1862:  // the password has expired
      return FailureCause::Login;
    case 2002:  // can't connect (socket)
    case 2003:  // can't connect (host)
    case 2005:  // unknown host
    case 2026:  // TLS failure
      return FailureCause::Network;
    case 2006:  // server has gone away
    case 2013:  // lost connection during query
    case 2055:  // lost connection (extended)
    case 5013:  // network read
    case 5014:  // network write
    case 1053:  // server shutdown in progress
    case 1927:  // connection killed
    case 4031:  // disconnected by the server for inactivity
      return FailureCause::LostConnection;
    case 2007:  // protocol version mismatch
    case 2012:  // handshake error
    case 2014:  // commands out of sync
    case 2027:  // malformed packet
    case 5015:  // decompression
      return FailureCause::Protocol;
    // The server's own statement limits (1969: MariaDB's max_statement_time,
    // 3024: MySQL's max_execution_time) fall here: the server answers with
    // the error and the connection goes on, as after any other refusal.
    default:
      return kind == MySqlErrorKind::Server ? FailureCause::ServerRefusal : FailureCause::Unclassified;
  }
}

}  // namespace velmorine::mysql
