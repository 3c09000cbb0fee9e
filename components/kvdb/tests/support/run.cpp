#include "support/run.hpp"

#include <test_support/peers.hpp>

namespace velmorine::kvdb::testing {

runtime::Runtime& test_runtime() {
  static runtime::Runtime rt(2, 2);
  return rt;
}

[[maybe_unused]] const bool drained = test_support::drain_at_exit(test_runtime());

connection_config::RedisConfig peer_config() {
  connection_config::RedisConfig c;
  c.host = test_support::env("VELMORINE_REDIS_HOST").value_or("127.0.0.1");
  c.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_REDIS_PORT").value_or("6379")));
  c.username = test_support::env("VELMORINE_REDIS_USER").value_or("velmorine");
  c.password = test_support::env("VELMORINE_REDIS_PASSWORD").value_or("velmorine-test");
  return c;
}

std::string peer_cert_file(const std::string& name) { return test_support::peer_file("VELMORINE_REDIS_CERTS", name); }

}  // namespace velmorine::kvdb::testing
