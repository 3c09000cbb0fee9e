// The login: a password, a private key given as text (with an OpenSSH
// certificate when the text carries one), or the identities of an SSH agent.
#include "agent.hpp"
#include "drive.hpp"
#include "keys.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace velmorine::proxy::detail {
namespace {

// Success, or AuthenticateFail for a refusal (partial success included), or
// the session's error.
Result<void, ProxyError> outcome(ssh_session s, int rc) {
  if (rc == SSH_AUTH_SUCCESS) return {};
  if (rc == SSH_AUTH_ERROR) return fail(ProxyError::ssh(session_error(s)));
  return fail(ProxyError::authenticate_fail());
}

awaitable<Result<void, ProxyError>> with_password(std::shared_ptr<Link> link, std::string password,
                                                  Clock::time_point deadline) {
  ssh_session s = link->session();
  const char* text = password.c_str();
  auto step = [s, text] { return ssh_userauth_password(s, nullptr, text); };
  auto rc = co_await drive(link, step, SSH_AUTH_AGAIN, deadline);
  if (!rc) co_return fail(std::move(rc.error()));
  co_return outcome(s, *rc);
}

awaitable<Result<void, ProxyError>> with_key(std::shared_ptr<Link> link, connection_config::SshKeyAuth auth,
                                             Clock::time_point deadline) {
  // Decoded only now, after the server has been reached.
  auto key = decode_private_key(auth.key, auth.password);
  if (!key) co_return fail(std::move(key.error()));
  ssh_session s = link->session();
  ssh_key k = key->get();
  auto step = [s, k] { return ssh_userauth_publickey(s, nullptr, k); };
  auto rc = co_await drive(link, step, SSH_AUTH_AGAIN, deadline);
  if (!rc) co_return fail(std::move(rc.error()));
  co_return outcome(s, *rc);
}

awaitable<Result<void, ProxyError>> with_agent(std::shared_ptr<Link> link, connection_config::SshAgentAuth auth,
                                               Clock::time_point deadline) {
  std::string endpoint;
  if (auth.agent_endpoint) {
    endpoint = *auth.agent_endpoint;
  } else if (const char* sock = std::getenv("SSH_AUTH_SOCK")) {
    endpoint = sock;
  } else {
    co_return fail(ProxyError::keys("Environment variable `SSH_AUTH_SOCK` not found"));
  }
  auto agent = connect_agent(endpoint);
  if (!agent) co_return fail(std::move(agent.error()));
  int fd = *agent;
  // Asked once here so that an agent without identities costs the server no
  // request and an unreadable list fails before any identity is tried.
  auto count = agent_identity_count(fd);
  if (!count) {
    ::close(fd);
    co_return fail(std::move(count.error()));
  }
  if (*count == 0) {
    ::close(fd);
    co_return fail(ProxyError::authenticate_fail());
  }
  ssh_session s = link->session();
  ssh_set_agent_socket(s, fd);  // libssh closes it with the session
  auto step = [s] { return ssh_userauth_agent(s, nullptr); };
  auto rc = co_await drive(link, step, SSH_AUTH_AGAIN, deadline);
  // The agent connection ends with the login, whatever its outcome.
  ::shutdown(fd, SHUT_RDWR);
  if (!rc) co_return fail(std::move(rc.error()));
  if (*rc == SSH_AUTH_ERROR) co_return fail(ProxyError::agent(session_error(s)));
  co_return outcome(s, *rc);
}

}  // namespace

awaitable<Result<void, ProxyError>> authenticate_user(std::shared_ptr<Link> link,
                                                      connection_config::SshProxyConfig settings,
                                                      Clock::time_point deadline) {
  if (auto* password = std::get_if<connection_config::SshPasswordAuth>(&settings.auth)) {
    co_return co_await with_password(std::move(link), std::move(password->password), deadline);
  }
  if (auto* key = std::get_if<connection_config::SshKeyAuth>(&settings.auth)) {
    co_return co_await with_key(std::move(link), std::move(*key), deadline);
  }
  auto& agent = std::get<connection_config::SshAgentAuth>(settings.auth);
  co_return co_await with_agent(std::move(link), std::move(agent), deadline);
}

}  // namespace velmorine::proxy::detail
