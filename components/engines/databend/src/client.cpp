#include <engines/databend/client.hpp>

namespace velmorine::engines::databend {

std::string url_host_text(std::string_view host) {
  if (host.empty() || host.front() == '[' || host.find(':') == std::string_view::npos) return std::string(host);
  return "[" + std::string(host) + "]";
}

Result<DatabendClient, DatabendClientError> databend_connect(DatabendOptions o) {
  const std::string scheme = o.protocol == connection_config::HttpProtocol::Https ? "https" : "http";
  const std::string origin = scheme + "://" + url_host_text(o.host) + ":" + std::to_string(o.port);
  auto base = url::Url::parse(origin);
  if (!base) return fail(DatabendClientError::of(DatabendClientError::Kind::Url, std::string(base.error().message())));
  auto query = url::Url::parse(origin + "/v1/query");
  if (!query) return fail(DatabendClientError::of(DatabendClientError::Kind::Url, std::string(query.error().message())));

  http::ClientOptions options;
  options.connect_timeout = connect_time_limit;
  options.timeout = request_time_limit;
  // Basic credentials go with every request; a redirection would hand them on.
  options.max_redirections = 0;
  // No idle connection is kept: every request, each follow-up page of a
  // statement included, goes on a connection of its own.
  options.keep_idle_connections = false;
  if (o.proxy) options.tunnel = std::get<connection_config::SshProxyConfig>(*o.proxy);

  json::Value session = json::Object{{"database", json::Value(std::move(o.database))},
                                     {"settings", json::Object{{"format_null_as_str", json::Value("0")}}}};
  return DatabendClient{std::move(o.user), std::move(o.password), std::move(*base), std::move(*query),
                        std::move(session), http::Client(std::move(options))};
}

DatabendClient clone_databend_client(const DatabendClient& client) { return client; }

}  // namespace velmorine::engines::databend
