// The failures of the MySQL family's client.
//
// The kinds follow where a failure came from: `Server` is the server refusing
// a statement (syntax, rights, constraints) on a connection that stays sound;
// `Io` and `Driver` come from the client library (the network, TLS, the
// protocol); `Other` is ours (a value that cannot be converted). Only a
// failure whose cause leaves the server connection unusable
// (`runtime::breaks_connection`: the server gone or out of reach, a malformed
// packet, the connection killed by the server) asks for a new one before the
// next statement; a statement the server merely refused does not.
#pragma once

#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velmorine::mysql {

enum class MySqlErrorKind : std::uint8_t { Driver, Io, Server, Other };

struct MySqlError {
  MySqlErrorKind kind = MySqlErrorKind::Other;
  unsigned code = 0;  // the server's or the client library's error number; 0 for Other
  std::string text;   // shown unchanged
  // Where the circumstances of a failure say more than its number (the
  // library reports a connect that ran out of time as a lost connection).
  std::optional<runtime::FailureCause> known_cause;

  static MySqlError other(std::string t) { return {MySqlErrorKind::Other, 0, std::move(t), std::nullopt}; }

  const std::string& message() const { return text; }
  // By the error number: refused credentials, the network, a dropped
  // connection, a broken packet, or the server refusing a statement.
  runtime::FailureCause cause() const;
  friend bool operator==(const MySqlError&, const MySqlError&) = default;
};

}  // namespace velmorine::mysql
