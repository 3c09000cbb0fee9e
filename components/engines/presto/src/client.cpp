/*
 * Turns the settings of either connection kind into a StatementClient without sending a request.
 * The two config types are first folded into one StatementSettings, from which statement_connect
 * derives the statement URL, the credentials, the first session headers and the HTTP options. The
 * headers are the part that later replies rewrite, so a copied client goes on with a session of
 * its own.
 */
#include <engines/presto/client.hpp>

namespace velmorine::engines::presto {

namespace cc = connection_config;

namespace {

template <class Config>
StatementSettings settings_from(Config c) {
  StatementSettings s;
  s.protocol = c.protocol;
  s.host = std::move(c.host);
  s.port = c.port;
  s.user = std::move(c.user);
  std::visit([&s](auto& a) { s.auth = std::move(a); }, c.auth);
  s.catalog = std::move(c.catalog);
  s.schema = std::move(c.schema);
  s.allow_invalid_certs = c.allow_invalid_certs;
  s.proxy = std::move(c.proxy);
  return s;
}

}  // namespace

StatementSettings settings_of(cc::PrestoConfig config) { return settings_from(std::move(config)); }
StatementSettings settings_of(cc::TrinoConfig config) { return settings_from(std::move(config)); }

Result<StatementClient, StatementError> statement_connect(const Dialect& dialect, StatementSettings s) {
  const bool https = s.protocol == cc::HttpProtocol::Https;
  std::string host = s.host.empty() ? std::string("localhost") : s.host;
  const std::uint16_t port = s.port.value_or(https ? 443 : 8080);
  if (host.front() != '[' && host.find(':') != std::string::npos) host = "[" + host + "]";
  auto parsed = url::Url::parse(std::string(https ? "https" : "http") + "://" + host + ":" + std::to_string(port) +
                                "/v1/statement");
  if (!parsed) return fail(StatementError::url(std::string(parsed.error().message())));

  // Stays null when the settings hold neither a password nor a token.
  std::shared_ptr<const RequestAuth> credentials;
  if (auto* p = std::get_if<cc::HttpPasswordAuth>(&s.auth))
    credentials = std::make_shared<const RequestAuth>(BasicAuth{s.user, p->password});
  else if (auto* j = std::get_if<cc::HttpJwtAuth>(&s.auth))
    credentials = std::make_shared<const RequestAuth>(BearerAuth{j->token});

  SessionHeaders headers;
  auto put = [&headers, &dialect](std::string_view suffix, std::string value) {
    return insert_session_header(headers, dialect.name(suffix), std::move(value));
  };
  // User, catalog and schema come from the settings and may hold a refused byte such as a line
  // feed, which fails the connect. The fixed values cannot, so their results are dropped.
  if (auto r = put("User", s.user); !r) return fail(std::move(r.error()));
  (void)put("Transaction-Id", "NONE");
  (void)put("Time-Zone", "UTC");
  (void)put("Source", "Velmorine");
  if (!dialect.initial_session.empty()) (void)put("Session", std::string(dialect.initial_session));
  if (!s.catalog.empty())
    if (auto r = put("Catalog", s.catalog); !r) return fail(std::move(r.error()));
  if (!s.schema.empty())
    if (auto r = put("Schema", s.schema); !r) return fail(std::move(r.error()));

  http::ClientOptions options;
  options.timeout = std::chrono::seconds(60);
  options.accept_invalid_certs = s.allow_invalid_certs;
  // Session headers and credentials go to the statement URL's origin only; a
  // redirection would carry them elsewhere.
  options.max_redirections = 0;
  if (s.proxy) options.tunnel = std::get<cc::SshProxyConfig>(*s.proxy);

  // The client keeps the dialect's address, so the dialect must outlive the client and its copies.
  return StatementClient{&dialect, std::move(headers), std::move(*parsed), http::Client(std::move(options)),
                         std::move(credentials), StatementLimits{}};
}

StatementClient clone_client(const StatementClient& client) { return client; }

}  // namespace velmorine::engines::presto
