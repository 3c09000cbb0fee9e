#include "support/run.hpp"

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmorine::kvdb::testing {

runtime::Runtime& test_runtime() {
  static runtime::Runtime rt(2, 2);
  return rt;
}

namespace {
// A dropped client closes its connection on the runtime, a moment later. Those
// closes must be over before the process exits: OpenSSL frees its state in an
// exit handler, and a TLS or SSH close after that crashes. So the runtime is
// given a moment and shut down once the last test is done.
struct DrainRuntime : ::testing::Environment {
  void TearDown() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    test_runtime().shutdown();
  }
};
[[maybe_unused]] const ::testing::Environment* const drain = ::testing::AddGlobalTestEnvironment(new DrainRuntime);
}  // namespace

connection_config::RedisConfig peer_config() {
  connection_config::RedisConfig c;
  c.host = test_support::env("VELMORINE_REDIS_HOST").value_or("127.0.0.1");
  c.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_REDIS_PORT").value_or("6379")));
  c.username = test_support::env("VELMORINE_REDIS_USER").value_or("velmorine");
  c.password = test_support::env("VELMORINE_REDIS_PASSWORD").value_or("velmorine-test");
  return c;
}

std::string peer_cert_file(const std::string& name) {
  std::ifstream in(test_support::env("VELMORINE_REDIS_CERTS").value_or(".") + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace velmorine::kvdb::testing
