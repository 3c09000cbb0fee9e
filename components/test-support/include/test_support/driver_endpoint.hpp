// The driver endpoint on loopback for tests: HTTPS with a test CA made for
// the run (scripts/driver_endpoint.py), serving a folder's files at their
// paths. A first path segment "truncate", "garbage" or "slow" makes it
// misbehave (see the script); every request path is logged.
//
//   test_support::DriverEndpoint endpoint(served_dir);
//   endpoint.base();            // "https://127.0.0.1:PORT"
//   endpoint.ca_file();         // the CA that signed its certificate
//   endpoint.requests();        // the paths asked for so far
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmorine::test_support {

class DriverEndpoint {
 public:
  explicit DriverEndpoint(std::filesystem::path root);
  ~DriverEndpoint();
  DriverEndpoint(const DriverEndpoint&) = delete;
  DriverEndpoint& operator=(const DriverEndpoint&) = delete;

  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& ca_file() const { return ca_file_; }
  std::vector<std::string> requests() const;

 private:
  std::filesystem::path dir_;
  int pid_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace velmorine::test_support
