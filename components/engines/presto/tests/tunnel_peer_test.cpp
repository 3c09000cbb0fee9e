// A Presto connection through the OpenSSH peer's tunnel to the scripted
// coordinator: the requests arrive through the forward, whatever proxy the
// environment names, and a refused SSH login is the request's failure.
#include "support/run.hpp"

#include <engines/presto/query.hpp>
#include <proxy/host_keys.hpp>
#include <test_support/peers.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmorine::engines::presto {
namespace {

namespace cc = connection_config;
using test_support::env;
using test_support::ScriptedHttpServer;

std::string key_file(const std::string& name) {
  std::ifstream in(env("VELMORINE_SSH_KEYS").value_or("") + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

cc::SshProxyConfig ssh_settings(cc::SshAuth auth) {
  cc::SshProxyConfig s;
  s.host = env("VELMORINE_SSH_HOST").value_or("127.0.0.1");
  s.port = static_cast<std::uint16_t>(std::stoi(env("VELMORINE_SSH_PORT").value_or("22")));
  s.user = env("VELMORINE_SSH_USER").value_or("");
  s.auth = std::move(auth);
  return s;
}

awaitable<Result<cell::QueryOutput, StatementError>> query_on(StatementClient* client, std::string sql) {
  co_return co_await statement_query(*client, std::move(sql));
}

TEST(TunnelPeer, StatementThroughTheSshForward) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  proxy::set_host_key_file({});
  // A proxy that does not exist: a client that consulted it would fail.
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);

  ScriptedHttpServer server({
      {.body = R"({"nextUri":"{base}/v1/statement/q/1","stats":{},"columns":[{"name":"v","type":"varchar"}]})"},
      {.body = R"({"stats":{},"data":[["through"]]})"},
  });
  auto s = testing::local_settings(server.port());
  s.proxy = cc::ProxyConfig(ssh_settings(cc::SshKeyAuth{key_file("ed25519"), std::nullopt}));
  auto client = statement_connect(presto_dialect, s);
  ASSERT_TRUE(client);
  auto out = testing::run(query_on(&*client, "SELECT v"));
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->rows.size(), 1u);
  EXPECT_EQ(out->rows[0][0], cell::CellValue("through"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The server is addressed by the configured name, not the forward's port.
  EXPECT_EQ(seen[1].header("Host"), "127.0.0.1:" + std::to_string(server.port()));

  auto refused_settings = s;
  refused_settings.proxy = cc::ProxyConfig(ssh_settings(cc::SshKeyAuth{key_file("denied"), std::nullopt}));
  auto refused = statement_connect(presto_dialect, refused_settings);
  ASSERT_TRUE(refused);
  auto failed = testing::run(query_on(&*refused, "SELECT v"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "HTTP: kind=connect, cause=SSH proxy error: Authenticate failed, url=http://127.0.0.1:" +
                std::to_string(server.port()) + "/v1/statement");
  EXPECT_EQ(server.requests().size(), 2u);
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
}

}  // namespace
}  // namespace velmorine::engines::presto
