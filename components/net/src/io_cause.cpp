#include <net/io_cause.hpp>

#include <runtime/asio.hpp>

#include <boost/asio/ssl/error.hpp>

namespace velmorine::net {
namespace {

bool timed_out(const boost::system::error_code& ec) {
  return ec == asio::error::timed_out || ec == boost::system::errc::timed_out;
}

}  // namespace

runtime::FailureCause stream_failure_cause(const boost::system::error_code& ec) {
  using runtime::FailureCause;
  if (timed_out(ec)) return FailureCause::Timeout;
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset ||
      ec == asio::error::connection_aborted || ec == asio::error::broken_pipe || ec == asio::error::not_connected ||
      ec == asio::error::shut_down)
    return FailureCause::LostConnection;
  return FailureCause::Network;
}

}  // namespace velmorine::net
