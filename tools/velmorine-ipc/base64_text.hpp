// The base64 text of a reply's bytes, written to a stream as they come, in
// spans of any length: a large reply arrives in the chunks it was packed in,
// and is never joined or held as text whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace velmorine::ipc_runner {

class Base64Text {
 public:
  // `expected` is the number of bytes to come (it sizes the buffered text;
  // more or fewer may come).
  Base64Text(std::ostream& out, std::size_t expected);
  Base64Text(const Base64Text&) = delete;
  Base64Text& operator=(const Base64Text&) = delete;

  // The next `size` bytes. The one or two that end a span short of a group
  // of three wait for the next span, so the text is that of all spans joined.
  void add(const std::uint8_t* data, std::size_t size);
  // Writes the rest, with its padding; nothing may be added afterwards.
  void finish();

 private:
  // At most this many bytes' text is buffered (a multiple of 3): a large
  // reply leaves in writes of about a mebibyte, as each write is a system
  // call and those are dear here, while a small one buffers only its own.
  static constexpr std::size_t kLargestPiece = 768 * 1024;
  void put(const std::uint8_t* data, std::size_t size);

  std::ostream& out_;
  std::size_t piece_;  // bytes per buffered text, a multiple of 3
  std::unique_ptr<char[]> text_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint8_t carry_[3] = {};
  std::size_t carried_ = 0;
};

}  // namespace velmorine::ipc_runner
