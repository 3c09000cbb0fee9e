// The fake warehouse (tests/fake/warehouse.js) as a child process on
// loopback, and what it recorded of the calls it served.
#pragma once

#include <connection_config/connection_config.hpp>
#include <json/value.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmorine::engines::databricks::testing {

class FakeWarehouse {
 public:
  FakeWarehouse();  // starts it and waits for its port; aborts when it cannot
  ~FakeWarehouse();
  FakeWarehouse(const FakeWarehouse&) = delete;
  FakeWarehouse& operator=(const FakeWarehouse&) = delete;

  std::uint16_t port() const { return port_; }

  // The calls recorded since the last take, oldest first.
  std::vector<json::Value> take_log();
  // Takes the log until a call of `method` came `count` times (or 20 s
  // passed), and gives everything taken.
  std::vector<json::Value> take_until(const std::string& method, std::size_t count = 1);

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::uint16_t port_ = 0;
};

// The methods of the calls, in order.
std::vector<std::string> methods(const std::vector<json::Value>& log);
// The text member of a call record ("" when absent).
std::string text_of(const json::Value& call, std::string_view key);

// A Databricks configuration for the fake: http, its port, the warehouse's
// path and token.
connection_config::ConnectionConfig fake_config(std::uint16_t port);
connection_config::DatabricksConfig fake_options(std::uint16_t port);

}  // namespace velmorine::engines::databricks::testing
