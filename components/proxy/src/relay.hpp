// Byte-for-byte relays between a local connection and a tunnelled stream.
#pragma once

#include <net/stream.hpp>

namespace velmorine::proxy::detail {

// Copies both ways until both directions have ended; the end of one side's
// data ends the other side's sending direction (half-close), and the first
// failure closes both.
awaitable<void> relay(net::Stream a, net::Stream b);

// A connected local (AF_UNIX) socket as a stream.
net::Stream local_stream(asio::local::stream_protocol::socket socket);

}  // namespace velmorine::proxy::detail
