// Where the client library connects. A configured SSH proxy is where the
// tunnel joins: it answers a loopback address of its forward and the forward's
// stop handle, which the connection keeps; until then it is refused, since
// connecting straight to the host would reach a different server than the
// one configured.
#include <engines/mysql/mysql.hpp>

namespace velmorine::engines::mysql {

awaitable<Result<ServerRoute, DatabaseError>> route_to_server(std::optional<connection_config::ProxyConfig> proxy,
                                                              std::string host, std::uint16_t port) {
  if (proxy) co_return fail(DatabaseError::engine("SSH tunnels are not available yet in this version."));
  co_return ServerRoute{std::move(host), port, nullptr};
}

}  // namespace velmorine::engines::mysql
