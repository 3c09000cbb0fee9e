// TCP connections as `Stream`s.
#pragma once

#include <net/io_error.hpp>
#include <net/stream.hpp>
#include <runtime/abort_signal.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorine::net {

// "host:port", with an IPv6 literal put in brackets ("::1" -> "[::1]:5432");
// a host already in brackets is used as written.
std::string address_text(std::string_view host, std::uint16_t port);

// Resolves `host` (off the calling worker) and tries the addresses in the
// resolver's order; the first that connects wins. Nagle's algorithm is switched
// off on the connected socket. When every attempt fails the last attempt's error
// is returned; a name without addresses is "could not resolve to any address".
// Once `abort` fires (the connection's owner let it go) the lookup or the
// connect under way ends at once with "Software caused connection abort",
// and none starts after it.
awaitable<Result<Stream, IoError>> tcp_connect(std::string host, std::uint16_t port,
                                               std::shared_ptr<runtime::AbortSignal> abort = nullptr);

// Wraps an already connected socket.
Stream tcp_stream(asio::ip::tcp::socket socket);

}  // namespace velmorine::net
