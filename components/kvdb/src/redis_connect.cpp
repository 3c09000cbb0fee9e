#include "redis_backend.hpp"

#include <connection_config/kinds.hpp>
#include <kvdb/encodings.hpp>
#include <kvdb/redis.hpp>
#include <proxy/tunnel.hpp>
#include <runtime/ascii_case.hpp>

namespace velmorine::kvdb {

namespace {

void add_write_commands(const resp::Reply& entry, std::set<std::string>& out) {
  if (entry.kind != resp::ReplyKind::Array || entry.items.size() < 3) return;
  std::string name = entry.items[0].text;
  runtime::ascii_lower_in_place(name);
  bool writes = false, readonly = false;
  for (const auto& flag : entry.items[2].items) {
    writes = writes || flag.text == "write" || flag.text == "may_replicate";
    readonly = readonly || flag.text == "readonly";
  }
  // Scripts may write whatever they like unless the server runs them read-only.
  if (entry.items.size() > 6)
    for (const auto& category : entry.items[6].items) writes = writes || (category.text == "@scripting" && !readonly);
  if (writes) out.insert(name);
  if (entry.items.size() > 9)
    for (const auto& sub : entry.items[9].items) add_write_commands(sub, out);
}

}  // namespace

awaitable<Result<void, KvError>> name_client(resp::Client& client) {
  std::vector<resp::Command> name;
  name.push_back(std::move(resp::Command("CLIENT").arg("SETNAME").arg("Velmorine")));
  auto named = co_await client.request(std::move(name));
  if (!named) co_return fail(KvError::redis(std::move(named.error().text), named.error().cause()));
  co_return Result<void, KvError>{};
}

std::set<std::string> write_commands_from(const resp::Reply& reply) {
  std::set<std::string> out;
  for (const auto& entry : reply.items) add_write_commands(entry, out);
  return out;
}

awaitable<Result<std::shared_ptr<KvBackend>, KvError>> redis_connect(connection_config::RedisConfig config,
                                                                     asio::thread_pool* blocking_pool,
                                                                     std::shared_ptr<runtime::AbortSignal> abort) {
  resp::ClientOptions options;
  options.abort = std::move(abort);
  options.host = config.host ? *config.host : std::string("localhost");
  options.port = config.port ? *config.port : *connection_config::default_port(connection_config::ConnectionKind::Redis);
  // Through an SSH proxy every (re)connect opens a tunnel of its own; the host
  // is resolved by the SSH server, never here.
  // The tunnel's own failure is what the user must see, not the client's
  // "Failed to connect" around it.
  auto tunnel_failure = std::make_shared<std::optional<std::string>>();
  if (config.proxy) {
    options.connector = [ssh = std::get<connection_config::SshProxyConfig>(*config.proxy), host = options.host,
                         port = options.port, tunnel_failure]() -> awaitable<Result<net::Stream, std::string>> {
      auto stream = co_await proxy::open_tunnel_stream(ssh, host, port);
      if (!stream) {
        *tunnel_failure = stream.error().message();
        co_return fail(stream.error().message());
      }
      tunnel_failure->reset();
      co_return std::move(*stream);
    };
  }
  options.username = config.username;
  options.password = config.password;
  if (config.tls.enabled) {
    const auto& t = config.tls.config;
    if (t.cert.has_value() != t.key.has_value())
      co_return fail(KvError::message("TLS certificate and key must be provided at the same time"));
    if (auto ok = install_tls_crypto_provider(); !ok) co_return fail(std::move(ok.error()));
    net::TlsOptions tls;
    tls.offer = tls_crypto_provider();
    tls.server_name = options.host;
    tls.verify_certificate = !config.tls.insecure;
    tls.verify_host_name = !config.tls.insecure;
    if (t.ca) {
      auto root = net::parse_root_certificate_pem(*t.ca);
      if (!root) co_return fail(KvError::redis(root.error().text, runtime::FailureCause::Unclassified));
      tls.root_certificate = std::move(*root);
    }
    if (t.cert) {
      auto id = net::parse_client_identity_pem(*t.cert, *t.key);
      if (!id) co_return fail(KvError::redis(id.error().text, runtime::FailureCause::Unclassified));
      tls.identity = std::move(*id);
    }
    options.tls = std::move(tls);
  }
  auto main = co_await resp::Client::open(options);
  if (!main) {
    if (*tunnel_failure) co_return fail(KvError::proxy(std::move(**tunnel_failure)));
    co_return fail(KvError::redis(std::move(main.error().text), main.error().cause()));
  }
  if (auto named = co_await name_client(**main); !named) co_return fail(std::move(named.error()));
  std::set<std::string> writes;
  if (config.readonly) {
    // A read-only connection must know which commands write before it
    // accepts any console line; without the table it does not connect.
    std::vector<resp::Command> cmds;
    cmds.emplace_back("COMMAND");
    resp::ParseLimits limits;
    auto table = co_await (*main)->send(std::move(cmds), limits);
    if (!table) co_return fail(KvError::redis(std::move(table.error().text), table.error().cause()));
    // A server that forbids COMMAND (an ACL, a renamed command) still gets a
    // read-only connection: the writing commands Redis itself has stand in.
    const resp::Reply& answer = table->front();
    writes = answer.kind == resp::ReplyKind::Error ? known_write_commands() : write_commands_from(answer);
    if (writes.empty()) co_return fail(KvError::message("The server did not say which of its commands write"));
  }
  co_return std::make_shared<RedisBackend>(std::move(options), std::move(*main), config.readonly, std::move(writes),
                                           blocking_pool);
}

}  // namespace velmorine::kvdb
