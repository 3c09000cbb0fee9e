// Options pointing at a loopback stand-in of the server, and the runner of
// the client's coroutines.
#pragma once

#include <engines/databend/client.hpp>
#include <test_support/run_task.hpp>

#include <cstdlib>
#include <string>

namespace velmorine::engines::databend::testing {

using test_support::run_task;

inline DatabendOptions local_options(std::uint16_t port, std::string database = "sales") {
  DatabendOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  o.user = "alice";
  o.password = "pw";
  o.database = std::move(database);
  return o;
}

inline DatabendClient local_client(std::uint16_t port, std::string database = "sales") {
  auto c = databend_connect(local_options(port, std::move(database)));
  if (!c) std::abort();
  return std::move(*c);
}

}  // namespace velmorine::engines::databend::testing
