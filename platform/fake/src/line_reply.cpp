/*
 * Turns replies into plain strings for a caller that waits, either through a promise or by pumping
 * the shell's loop until the answer line is in.
 */
#include <platform_fake/line_reply.hpp>

#include <mutex>
#include <optional>

namespace velmorine::platform_fake {

std::unique_ptr<platform::Reply> promise_reply(std::promise<std::string> promise) {
  // A promise can only be moved, so sharing it keeps the lambda copyable.
  auto shared = std::make_shared<std::promise<std::string>>(std::move(promise));
  return std::make_unique<LineReply>([shared](std::string line) { shared->set_value(std::move(line)); });
}

std::string invoke_and_pump(platform::Shell& shell, platform::InvokeHandler& handler, std::string command,
                            std::string payload, std::string window) {
  struct Answer {
    std::mutex mutex;
    std::optional<std::string> line;
  };
  auto answer = std::make_shared<Answer>();
  platform::InvokeRequest request;
  request.command = std::move(command);
  request.payload = std::move(payload);
  request.window_label = std::move(window);
  // The answer may come from a worker thread; the empty job wakes the loop
  // so the pump sees it.
  request.reply = std::make_unique<LineReply>([answer, &shell](std::string line) {
    {
      std::lock_guard lock(answer->mutex);
      answer->line = std::move(line);
    }
    shell.post([] {});
  });
  // Pumping for a command that was not handled could wait for a line that never comes.
  if (!handler.handle(request)) return "not found";
  shell.pump_until([&] {
    std::lock_guard lock(answer->mutex);
    return answer->line.has_value();
  });
  // The predicate gave up its lock on returning, so reading the line takes it again.
  std::lock_guard lock(answer->mutex);
  return *answer->line;
}

}  // namespace velmorine::platform_fake
