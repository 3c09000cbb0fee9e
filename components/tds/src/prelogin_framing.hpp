// The TLS handshake of a TDS connection travels inside pre-login packets;
// once it is done, TLS records go on the socket as they are. This stream
// sits under the TLS session and does the wrapping until `end_framing`.
#pragma once

#include <net/stream.hpp>

#include <memory>

namespace velmorine::tds {

struct FramingSwitch {
  bool framing = true;
};

// The returned stream owns `inner`; the switch stays with the caller.
net::Stream prelogin_framing(net::Stream inner, std::shared_ptr<FramingSwitch> mode);

}  // namespace velmorine::tds
