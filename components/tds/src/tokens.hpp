// The token stream of one answer: results, errors, and the changes of the
// session's state that the client must follow (packet size, transaction).
#pragma once

#include "wire.hpp"

#include <tds/client.hpp>
#include <tds/response.hpp>

#include <optional>
#include <string>

namespace velmorine::tds {

// What an answer changes of the session.
struct SessionChanges {
  bool login_acknowledged = false;
  std::optional<std::uint32_t> packet_size;
  std::optional<std::uint64_t> transaction;  // the descriptor requests carry; 0 when none is open
  std::optional<std::string> routed_to;      // "host:port" of a redirection
  std::optional<std::string> security_token; // the server's next step of an integrated login
};

Result<Response, TdsError> parse_answer(std::span<const std::uint8_t> bytes, Keep keep, SessionChanges& changes);

}  // namespace velmorine::tds
