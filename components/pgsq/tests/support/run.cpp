/*
 * Owns the runtime the tests share and builds client settings from environment variables, with
 * local defaults for those that are unset.
 */
#include "support/run.hpp"

#include <test_support/peers.hpp>

namespace velmorine::pgsq::testing {

// Built on first use and kept until the process exits, so the blocking pool pointer placed in a
// config stays valid for a whole test.
runtime::Runtime& test_runtime() {
  static runtime::Runtime rt(2, 2);
  return rt;
}

PgsqConfig peer_config(const std::string& user, PostgresTlsMode mode) {
  PgsqConfig c = pgsq_config_default();
  c.host = test_support::env("VELMORINE_PG_HOST").value_or("127.0.0.1");
  // std::stoi throws when the variable does not start with a number.
  c.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_PG_PORT").value_or("5432")));
  c.user = user;
  c.password = test_support::env("VELMORINE_PG_PASSWORD").value_or("velmorine-test");
  c.database = test_support::env("VELMORINE_PG_DATABASE").value_or("velmorine");
  c.application_name = "Velmorine";
  c.ssl_mode = mode;
  c.blocking_pool = &test_runtime().blocking_pool();
  return c;
}

std::string peer_cert_file(const std::string& name) { return test_support::peer_file("VELMORINE_PG_CERTS", name); }

}  // namespace velmorine::pgsq::testing
