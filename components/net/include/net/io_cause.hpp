// What a failed read or write says about the connection: the one reading of
// socket errors that every client over a `Stream` shares. (A failed connect is
// the network's or a time-out; `IoError::cause` says which.)
#pragma once

#include <runtime/failure_cause.hpp>

#include <boost/system/error_code.hpp>

namespace velmorine::net {

// On a connection that was established: the peer going away (end of stream,
// reset, broken pipe, a TLS stream cut short) is a lost connection; a time
// limit is a time-out; anything else is the network's.
runtime::FailureCause stream_failure_cause(const boost::system::error_code& ec);

}  // namespace velmorine::net
