// Where the client library connects. The library can only be pointed at a
// host and a port, so a configured SSH proxy becomes a loopback forward of its
// own: the forward's stop handle travels with the connection, and the port
// closes when the connection is dropped. Relays already running carry on
// until their own end.
#include <engines/mysql/mysql.hpp>
#include <proxy/listener.hpp>

#include <memory>
#include <variant>

namespace velmorine::engines::mysql {

awaitable<Result<ServerRoute, DatabaseError>> route_to_server(std::optional<connection_config::ProxyConfig> proxy,
                                                              std::string host, std::uint16_t port) {
  if (!proxy) co_return ServerRoute{std::move(host), port, nullptr};
  // A named target, not a braced temporary in the co_await: g++ 12 destroys
  // such temporaries twice.
  proxy::TunnelTarget target;
  target.host = std::move(host);
  target.ssh = std::move(std::get<connection_config::SshProxyConfig>(*proxy));
  target.port = port;
  auto bound = co_await proxy::bind_tunnel_listener(std::move(target));
  // The tunnel's text reaches the page unchanged, as for the PostgreSQL family.
  if (!bound) co_return fail(DatabaseError::of_client(bound.error()));
  auto& [endpoint, stop] = *bound;
  auto keep = std::make_shared<proxy::TunnelStop>(std::move(stop));
  co_return ServerRoute{endpoint.address().to_string(), endpoint.port(), std::move(keep)};
}

}  // namespace velmorine::engines::mysql
