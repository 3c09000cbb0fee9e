// Replies for tests that read an answer the way assertions want it: one line,
// "ok <json>", "bytes", "err <json>", or "dropped" when the request was lost
// without an answer.
#pragma once

#include <platform/invoke.hpp>
#include <platform/shell.hpp>

#include <functional>
#include <future>
#include <memory>
#include <string>

namespace velmorine::platform_fake {

class LineReply final : public platform::Reply {
 public:
  explicit LineReply(std::function<void(std::string)> deliver) : deliver_(std::move(deliver)) {}
  ~LineReply() override { set("dropped"); }
  void json(std::string text) override { set("ok " + text); }
  void bytes(std::vector<std::uint8_t>) override { set("bytes"); }
  void error(std::string text) override { set("err " + text); }

 private:
  void set(std::string line) {
    if (!deliver_) return;
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(line));
  }
  std::function<void(std::string)> deliver_;
};

// A reply whose line fulfils `promise`.
std::unique_ptr<platform::Reply> promise_reply(std::promise<std::string> promise);

// Hands one request to `handler` and runs `shell`'s loop until it is answered:
// the answer's line, or "not found" when the handler declines the command.
std::string invoke_and_pump(platform::Shell& shell, platform::InvokeHandler& handler, std::string command,
                            std::string payload = "{}", std::string window = "connections");

}  // namespace velmorine::platform_fake
