// The check behind the automation ports (see automation_guard.cpp).
#pragma once

#include <sys/types.h>

#include <optional>

namespace velmorine::platform_gtk {

// The user owning the other end of an accepted loopback TCP connection, or
// none when it cannot be found (the other end has gone, or is not local).
std::optional<uid_t> loopback_peer_owner(int connection);

// From now on, connections accepted on this local port are served only when
// their other end belongs to this process's user.
void guard_port(int port);

}  // namespace velmorine::platform_gtk
