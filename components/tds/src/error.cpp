#include <tds/error.hpp>

namespace velmorine::tds {

TdsError TdsError::from_server(ServerMessage m) {
  std::string t = m.message + " (error " + std::to_string(m.number) + ", state " + std::to_string(m.state) +
                  ", class " + std::to_string(m.severity) + ", server " + m.server;
  if (!m.procedure.empty()) t += ", procedure " + m.procedure;
  t += ", line " + std::to_string(m.line) + ")";
  return TdsError{ErrorKind::Server, std::move(t), std::move(m)};
}

namespace {

// The numbers SQL Server answers a login with when it refuses the user.
bool refuses_login(std::int32_t number) {
  switch (number) {
    case 4060:   // the database the login asks for cannot be opened for this user
    case 18452:  // the login is from an untrusted domain (integrated login refused)
    case 18456:  // login failed
    case 18470:  // the account is disabled
    case 18486:  // the account is locked out
    case 18487:  // the password has expired
    case 18488:  // the password must be changed
      return true;
    default:
      return false;
  }
}

}  // namespace

runtime::FailureCause TdsError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case ErrorKind::Io: return io_cause;
    case ErrorKind::Protocol: return FailureCause::Protocol;
    case ErrorKind::Tls: return FailureCause::Network;
    case ErrorKind::Server: return refuses_login(server.number) ? FailureCause::Login : FailureCause::ServerRefusal;
    case ErrorKind::Authentication: return FailureCause::Login;
    case ErrorKind::Timeout: return FailureCause::Timeout;
    case ErrorKind::Encryption:  // the server will not meet the connection's demand
    case ErrorKind::Routing: return FailureCause::ServerRefusal;
    case ErrorKind::Unsupported: return FailureCause::Unclassified;  // a value this client cannot read
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::tds
