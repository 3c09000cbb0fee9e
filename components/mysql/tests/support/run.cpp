/*
 * Gives the peer tests one shared runtime, connection settings read from the environment with
 * local defaults, and a connect helper that returns only on success. The settings point at the
 * blocking pool of that same runtime, which is built on first use and lives until the process
 * exits.
 */
#include "support/run.hpp"

#include <test_support/peers.hpp>

namespace velmorine::mysql::testing {

runtime::Runtime& test_runtime() {
  static runtime::Runtime rt(2, 4);
  return rt;
}

MySqlOptions peer_options(const std::string& user) {
  MySqlOptions o;
  o.host = test_support::env("VELMORINE_MARIADB_HOST").value_or("127.0.0.1");
  o.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_MARIADB_PORT").value_or("3306")));
  o.user = user;
  o.password = test_support::env("VELMORINE_MARIADB_PASSWORD").value_or("velmorine-test");
  o.database = test_support::env("VELMORINE_MARIADB_DATABASE").value_or("velmorine");
  o.blocking_pool = &test_runtime().blocking_pool();
  return o;
}

std::string peer_cert_file(const std::string& name) { return test_support::peer_file("VELMORINE_MARIADB_CERTS", name); }

MySqlConnection connect_or_die(MySqlOptions options, bool manticore) {
  auto c = run(mysql_connect(std::move(options), manticore));
  if (!c) {
    ADD_FAILURE() << c.error().text;
    // ADD_FAILURE only records the failure and there is no connection to return, so the process
    // ends here.
    std::abort();
  }
  return std::move(*c);
}

}  // namespace velmorine::mysql::testing
