// Calls the registered "shell:http_fetch*" operations the way a page does:
// through platform::handle_page_operation on the fake shell, waiting for the
// reply that the engine's thread sends.
#pragma once

#include <http_fetch/engine.hpp>

#include <nlohmann/json.hpp>
#include <platform_fake/fake_shell.hpp>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace velmorine::http_fetch::testing {

struct Outcome {
  enum class Kind { json, bytes, error, none } kind = Kind::none;
  nlohmann::json value;              // the JSON reply or the error value
  std::vector<std::uint8_t> bytes;

  bool ok() const { return kind == Kind::json || kind == Kind::bytes; }
  std::string error_text() const { return kind == Kind::error && value.is_string() ? value.get<std::string>() : ""; }
};

class PageClient {
 public:
  // Registers the operations over `engine`.
  explicit PageClient(std::shared_ptr<Engine> engine);

  std::future<Outcome> start(const std::string& op, const nlohmann::json& args);
  Outcome call(const std::string& op, const nlohmann::json& args,
               std::chrono::milliseconds wait = std::chrono::seconds(20));

  // http_fetch then http_fetch_send; returns the send outcome (rid inside).
  Outcome fetch_and_send(nlohmann::json fetch_args);
  Rid create(nlohmann::json fetch_args);
  // Reads the body to its end: the bytes and the number of reads it took.
  std::string read_all(Rid rid, int* reads = nullptr);

  Engine& engine() { return *engine_; }

 private:
  std::shared_ptr<Engine> engine_;
  platform_fake::FakeShell shell_;
};

nlohmann::json get(const std::string& url);

// The header of that name (any case) in a send reply's [[name, value]] list.
std::vector<std::string> header_values(const nlohmann::json& head, const std::string& name);

}  // namespace velmorine::http_fetch::testing
