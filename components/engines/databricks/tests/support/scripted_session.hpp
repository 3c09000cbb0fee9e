// A session on a server the test scripts itself (no OpenSession: the handle
// is made up). Released on the test's thread, it sends no CloseSession.
#pragma once

#include "support/run.hpp"

#include <engines/databricks/session.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace velmorine::engines::databricks::testing {

inline SessionHandle scripted_session(std::uint16_t port) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(60);
  options.max_redirections = 0;
  auto transport = std::make_shared<DatabricksTransport>("http://127.0.0.1:" + std::to_string(port) + "/sql",
                                                         "dapi-test", http::Client(std::move(options)));
  return std::make_shared<SessionState>(HandleIdentifier{"session-guid", "session-secret"}, std::move(transport),
                                        rt().executor());
}

}  // namespace velmorine::engines::databricks::testing
