// Preparing a connection configuration for connect and test: the secret
// fields of its kind, and the SSH proxy's secrets last, are replaced by what
// their references resolve to. Which fields are secret is fixed per kind; any
// other field is passed through even when it reads "env:...". Stored
// configurations keep their references: callers resolve a private copy.
#pragma once

#include <connection_config/connection_config.hpp>
#include <connection_config/proxy.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <secret_resolve/error.hpp>
#include <secret_resolve/secret_reference.hpp>

namespace velmorine::secret_resolve {

// The proxy with the password of "password" authentication, or the key's
// passphrase of "key" authentication when present, resolved. Host, port,
// user, the private key and the agent endpoint are never touched.
awaitable<Result<connection_config::ProxyConfig, SecretResolveError>> resolve_proxy_secrets(
    connection_config::ProxyConfig proxy, ResolveContext context);

// The configuration with its secret fields resolved one after another in the
// kind's order, the proxy last. The first failure is returned and nothing
// after it is attempted; the caller drops the half-resolved copy.
awaitable<Result<connection_config::ConnectionConfig, SecretResolveError>> resolve_connection_config(
    connection_config::ConnectionConfig config, ResolveContext context);

// An independent deep copy: same kind, every field copied, references kept.
connection_config::ConnectionConfig clone_connection_config(const connection_config::ConnectionConfig& config);

}  // namespace velmorine::secret_resolve
