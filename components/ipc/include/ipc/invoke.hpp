// One IPC request from a page, as the shell hands it to the back end, and the
// channel that answers it. The command layer owns this interface; the shell
// implements the reply channel and calls the handler it was given, so the
// shell depends on these few types and never on the command layer itself
// (the target `ipc-invoke` carries them alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmorine::ipc {

// Raw bytes written as a list of pieces (a large packed reply), handed over
// without first being joined into one vector: joining copies the whole reply
// into memory touched for the first time, which costs more than packing it.
class BytePieces {
 public:
  virtual ~BytePieces() = default;
  virtual std::size_t size() const = 0;
  // The pieces in order; valid while this object lives and is not taken.
  virtual std::vector<std::span<const std::uint8_t>> pieces() const = 0;
  // The bytes joined into one vector; nothing is left here afterwards.
  virtual std::vector<std::uint8_t> take() = 0;
};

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
  // The same answer as `bytes` with the pieces joined; a channel that can
  // send pieces as they are overrides it.
  virtual void bytes_in_pieces(std::unique_ptr<BytePieces> data) { bytes(data->take()); }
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
