// Presto and Trino through the engine interface where a coordinator fails:
// a URL the client cannot build and a refusing server. Every command against
// a working coordinator runs in coordinator_peer_test.cpp.
#include "support/run.hpp"

#include <engines/presto/presto.hpp>
#include <database/run.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::presto {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run;

// One registry for the whole program, filled on first use.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// Takes the port as an argument because the scripted server's port is known only once it is
// running.
ConnectionConfig config_for(ConnectionKind kind, std::uint16_t port) {
  auto fill = [port](auto record) {
    record.host = "127.0.0.1";
    record.port = port;
    record.user = "alice";
    record.catalog = "hive";
    return record;
  };
  if (kind == ConnectionKind::Trino) return ConnectionConfig::of<ConnectionKind::Trino>(fill(connection_config::TrinoConfig{}));
  return ConnectionConfig::of<ConnectionKind::Presto>(fill(connection_config::PrestoConfig{}));
}

// Holds no state; it exists to pass the engine kind to the tests.
class Engines : public ::testing::TestWithParam<ConnectionKind> {
 protected:
};

TEST_P(Engines, FailuresCarryTheClientsText) {
  auto bad_host = config_for(GetParam(), 8080);
  // The host sits in a different record type for each kind, hence the two branches.
  if (GetParam() == ConnectionKind::Trino) bad_host.get<ConnectionKind::Trino>().host = "a b";
  else bad_host.get<ConnectionKind::Presto>().host = "a b";
  // The blank makes the URL unbuildable, so connect itself fails and no server is needed.
  auto refused = run(registry().connect(bad_host, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "URL error: invalid domain character");

  // One scripted reply is enough: 401 is not among the statuses that are retried, so the first
  // answer is final and its body ends up in the message.
  ScriptedHttpServer server({{.status = 401, .body = "who?"}});
  auto tested = run(registry().test(config_for(GetParam(), server.port()), {}));
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error().message(), "HTTP Status: 401 Unauthorized, Body: who?");
}

INSTANTIATE_TEST_SUITE_P(PrestoAndTrino, Engines, ::testing::Values(ConnectionKind::Presto, ConnectionKind::Trino));

}  // namespace
}  // namespace velmorine::engines::presto
