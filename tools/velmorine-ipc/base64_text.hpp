// The base64 text of a reply's bytes, written to a stream as they come, in
// spans of any length: a large reply arrives in the chunks it was packed in,
// and is never joined or held as text whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace velmorine::ipc_runner {

class Base64Text {
 public:
  explicit Base64Text(std::ostream& out) : out_(out) {}
  Base64Text(const Base64Text&) = delete;
  Base64Text& operator=(const Base64Text&) = delete;

  // The next `size` bytes. The one or two that end a span short of a group
  // of three wait for the next span, so the text is that of all spans joined.
  void add(const std::uint8_t* data, std::size_t size);
  // Writes the rest, with its padding; nothing may be added afterwards.
  void finish();

 private:
  static constexpr std::size_t kPiece = 48 * 1024;  // bytes per buffered text; a multiple of 3
  void put(const std::uint8_t* data, std::size_t size);

  std::ostream& out_;
  char text_[kPiece / 3 * 4];
  std::size_t used_ = 0;
  std::uint8_t carry_[3] = {};
  std::size_t carried_ = 0;
};

}  // namespace velmorine::ipc_runner
