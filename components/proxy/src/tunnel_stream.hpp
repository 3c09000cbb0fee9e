// The channel of an open link as a net::Stream.
#pragma once

#include "link.hpp"

#include <net/stream.hpp>

namespace velmorine::proxy::detail {

net::Stream tunnel_stream(std::shared_ptr<Link> link);

}  // namespace velmorine::proxy::detail
