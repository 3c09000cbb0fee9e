// What the shell's start-up needs of the local store and the connection
// registry, which are built elsewhere. The desktop executable installs the
// real implementations; tests install fakes.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace velmorine::app {

// One stored connection as the pages see it; `config_json` is the
// connection's configuration as written JSON ({"type": ..., "options": ...}).
struct ConnectionItem {
  std::string cid;
  std::string name;
  std::string config_json;
};

class StartupServices {
 public:
  virtual ~StartupServices() = default;
  // Opens (creating when missing) the local store on `data_db`. The error is
  // the store's display text.
  virtual awaitable<Result<void, std::string>> open_store(std::filesystem::path data_db) = 0;
  virtual awaitable<Result<std::vector<ConnectionItem>, std::string>> list_connections() = 0;
  // Stores a new connection last in the order; returns its new id.
  virtual awaitable<Result<std::string, std::string>> insert_connection(std::string name, std::string config_json) = 0;
  // Drops the window's slot in the connection registry (closing what it held).
  virtual awaitable<void> remove_connection(std::string label) = 0;
};

}  // namespace velmorine::app
