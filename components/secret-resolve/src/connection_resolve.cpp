#include <secret_resolve/connection_resolve.hpp>

#include <connection_config/secrets.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::secret_resolve {

namespace cc = connection_config;

namespace {

using Done = Result<void, SecretResolveError>;

// Resolves one text field in place; a failure leaves the field as it was.
awaitable<Done> resolve_field(std::string* field, ResolveContext context) {
  auto resolved = co_await resolve_secret_reference(*field, context);
  if (!resolved) co_return fail(std::move(resolved.error()));
  *field = std::move(*resolved);
  co_return Done{};
}

// Resolves the texts one after another; the first failure stops the walk.
awaitable<Done> resolve_fields(std::vector<std::string*> texts, ResolveContext context) {
  for (std::string* text : texts) {
    auto done = co_await resolve_field(text, context);
    if (!done) co_return fail(std::move(done.error()));
  }
  co_return Done{};
}

}  // namespace

awaitable<Result<cc::ProxyConfig, SecretResolveError>> resolve_proxy_secrets(cc::ProxyConfig proxy,
                                                                               ResolveContext context) {
  auto done = co_await resolve_fields(cc::secret_texts(proxy), context);
  if (!done) co_return fail(std::move(done.error()));
  co_return proxy;
}

// The fields marked secret in the record's field table, in field order; the
// proxy is every record's last field, so its secrets come last.
awaitable<Result<cc::ConnectionConfig, SecretResolveError>> resolve_connection_config(cc::ConnectionConfig config,
                                                                                       ResolveContext context) {
  auto done = co_await resolve_fields(cc::secret_texts(config), context);
  if (!done) co_return fail(std::move(done.error()));
  co_return config;
}

// The records own all their texts and sub-records by value, so a copy shares
// nothing with its source.
cc::ConnectionConfig clone_connection_config(const cc::ConnectionConfig& config) { return config; }

}  // namespace velmorine::secret_resolve
