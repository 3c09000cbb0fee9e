// Runs one non-blocking libssh step to completion: call, and while it answers
// "again", wait for the socket, until `deadline`.
#pragma once

#include "link.hpp"

#include <connection_config/proxy.hpp>
#include <proxy/error.hpp>
#include <runtime/result.hpp>

namespace velmorine::proxy::detail {

template <class Step>
awaitable<Result<int, ProxyError>> drive(std::shared_ptr<Link> link, Step step, int again, Clock::time_point deadline) {
  for (;;) {
    int rc = step();
    if (rc != again) co_return rc;
    WaitOutcome outcome = co_await link->wait_ready(deadline);
    if (outcome == WaitOutcome::TimedOut) co_return fail(ProxyError::ssh("Connection timeout"));
    if (outcome == WaitOutcome::Cancelled) co_return fail(ProxyError::ssh("Disconnected"));
  }
}

// libssh's text for the session's last failure.
inline std::string session_error(ssh_session session) {
  const char* text = ssh_get_error(session);
  return text && *text ? std::string(text) : std::string("Disconnected");
}

awaitable<Result<void, ProxyError>> authenticate_user(std::shared_ptr<Link> link,
                                                      connection_config::SshProxyConfig settings,
                                                      Clock::time_point deadline);

}  // namespace velmorine::proxy::detail
