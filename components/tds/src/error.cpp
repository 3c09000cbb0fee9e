#include <tds/error.hpp>

namespace velmorine::tds {

TdsError TdsError::from_server(ServerMessage m) {
  std::string t = m.message + " (error " + std::to_string(m.number) + ", state " + std::to_string(m.state) +
                  ", class " + std::to_string(m.severity) + ", server " + m.server;
  if (!m.procedure.empty()) t += ", procedure " + m.procedure;
  t += ", line " + std::to_string(m.line) + ")";
  return TdsError{ErrorKind::Server, std::move(t), std::move(m)};
}

}  // namespace velmorine::tds
