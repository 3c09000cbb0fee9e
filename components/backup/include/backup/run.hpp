// Getting a backup ready to start: the password's secret reference resolved,
// the SSH forward opened when the configuration names a proxy (host and port
// then point at the forward), and the tool's command built with the password
// in its environment ("PGPASSWORD", "MYSQL_PWD", "REDISCLI_AUTH"), never on
// its command line.
#pragma once

#include <backup/config.hpp>
#include <backup/process.hpp>
#include <proxy/listener.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <secret_resolve/secret_reference.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::backup {

inline constexpr std::string_view invalid_port_text = "Invalid port number";

// Digits with at most one leading '+', leading zeros allowed, 0 to 65535.
std::optional<std::uint16_t> parse_forward_port(std::string_view text);

struct PreparedBackup {
  BackupCommand command;
  std::optional<proxy::TunnelStop> forward;  // keeps the SSH forward open
};

// A new local SSH forward to host:port through the proxy: the address the
// tool is pointed at instead ("127.0.0.1" and the chosen port) and the handle
// that keeps the forward open. Failures are display texts.
struct BackupForward {
  std::string host;
  std::string port;
  proxy::TunnelStop stop;
};
awaitable<Result<BackupForward, std::string>> backup_tunnel_target(std::string host, std::string port,
                                                                   connection_config::SshProxyConfig proxy);

// A SQLite or DuckDB file looked at first (it must exist and be a database
// of that kind); then secrets, forward and command, in that order. The first
// failure is the display text the page shows, and nothing stays open after it.
awaitable<Result<PreparedBackup, std::string>> prepare_backup(BackupConfig config,
                                                              secret_resolve::ResolveContext context);

}  // namespace velmorine::backup
