// One IPC request from a page, as the shell hands it to the back end, and the
// channel that answers it. The command layer owns this interface; the shell
// implements the reply channel and calls the handler it was given, so the
// shell depends on these few types and never on the command layer itself
// (the target `ipc-invoke` carries them alone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmorine::ipc {

// Answers one request exactly once. Implementations are thread-safe: a reply
// may come from any thread. Destroying a Reply that was never used answers
// with an error, so a lost request can never leave a page waiting.
class Reply {
 public:
  virtual ~Reply() = default;
  // A JSON text (the command's result).
  virtual void json(std::string json_text) = 0;
  // Raw bytes (PackedValue replies), delivered to the page as an ArrayBuffer.
  virtual void bytes(std::vector<std::uint8_t> data) = 0;
  // An error value as JSON text (normally a JSON string with the display text).
  virtual void error(std::string json_value) = 0;
};

struct InvokeRequest {
  std::string command;                  // compared byte for byte
  std::string payload;                  // the JSON argument object (or raw bytes when `raw_payload`)
  bool raw_payload = false;
  std::string window_label;             // from the sending web view, never from the payload
  std::unique_ptr<Reply> reply;
};

// What the shell hands every request to; installed once at start-up. Takes
// the request when the command is known and returns true; returns false
// (leaving `request` intact) for an unknown name, and the shell then answers
// "Command {} not found". The command layer's InvokeHandler is the one the
// application installs.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  virtual bool handle(InvokeRequest& request) = 0;
};

}  // namespace velmorine::ipc
