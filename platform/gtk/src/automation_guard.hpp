// The checks behind automation: who may connect to the automation ports
// (accept_guard.cpp) and whether a start with --automation may go on at all
// (automation_guard.cpp).
#pragma once

#include <net/loopback_peer.hpp>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velmorine::platform_gtk {

// The user owning the other end of an accepted loopback TCP connection, or
// none when it cannot be found (the other end has gone, or is not local).
std::optional<uid_t> loopback_peer_owner(int connection);

// From now on, connections accepted on this local port are served only when
// their other end belongs to this process's user.
void guard_port(int port);
// The same for every TCP port this process listens on (the driver guard).
void guard_every_listener();
// The check itself, as accept() and accept4() apply it to what they accepted.
int checked_connection(int listener, int connection, int flags);

// The variable that names the automation token file, which --automation
// requires: a file of this user's, readable by nobody else, in a folder of
// this user's that nobody else can enter, holding one token (32 to 256
// letters, digits, "-" or "_"). A WebDriver started for this application
// carries it in its environment; one started for anything else does not.
inline constexpr const char* automation_token_variable = "VELMORINE_AUTOMATION_TOKEN";
// Why the token named by `path` does not do (none when it does).
std::optional<std::string> token_file_refusal(const std::string& path);

// Why the session that the process `parent` (the WebDriver that started this
// one) is asking for cannot be tied to this user: a connection that parent
// has accepted whose other end is another user's, or cannot be found while
// it is still open. Given the TCP tables as `rows`.
std::optional<std::string> session_refusal(int parent, const std::vector<net::TcpSocketRow>& rows);

}  // namespace velmorine::platform_gtk
