// The invoke handler the shell calls for every message meant for the
// application: it matches the name in the command table, runs a synchronous
// command at once, or moves the message into a task on the async runtime and
// returns. An unknown name is declined (the shell answers
// "Command {} not found").
#pragma once

#include <ipc/command_table.hpp>
#include <ipc/invoke.hpp>
#include <runtime/asio.hpp>

#include <memory>

namespace velmorine::ipc {

class InvokeHandler final : public RequestHandler {
 public:
  InvokeHandler(std::shared_ptr<const CommandTable> table, asio::any_io_executor async_executor);
  bool handle(InvokeRequest& request) override;

 private:
  std::shared_ptr<const CommandTable> table_;
  asio::any_io_executor async_executor_;
};

// The text the shell answers for a declined name.
std::string command_not_found_text(std::string_view command);

}  // namespace velmorine::ipc
