/*
 * Encodes spans into a buffer of text that is written out only when full or at the end. Padding
 * may appear only at the very end, so add() passes on whole groups of three and carries the
 * remainder until finish().
 */
#include "base64_text.hpp"

#include <runtime/base64.hpp>

#include <algorithm>
#include <ostream>

namespace velmorine::ipc_runner {

// Rounds up to whole groups: 4 expected bytes give a piece of 6 and room for 8 characters. The
// minimum of 3 keeps the buffer usable when nothing is expected.
Base64Text::Base64Text(std::ostream& out, std::size_t expected)
    : out_(out),
      piece_(std::clamp<std::size_t>((expected + 2) / 3 * 3, 3, kLargestPiece)),
      text_(new char[piece_ / 3 * 4]),
      capacity_(piece_ / 3 * 4) {}

void Base64Text::add(const std::uint8_t* data, std::size_t size) {
  // Tops up a group left by the last span; a span too short to fill it just adds to the carry.
  while (carried_ > 0 && carried_ < 3 && size > 0) {
    carry_[carried_++] = *data++;
    --size;
  }
  if (carried_ == 3) {
    put(carry_, 3);
    carried_ = 0;
  }
  // For 8 bytes, 6 are encoded now and 2 are carried.
  const std::size_t whole = size / 3 * 3;
  for (std::size_t at = 0; at < whole; at += piece_) put(data + at, std::min(piece_, whole - at));
  for (std::size_t i = whole; i < size; ++i) carry_[carried_++] = data[i];
}

void Base64Text::finish() {
  if (carried_ > 0) put(carry_, carried_);
  carried_ = 0;
  if (used_ > 0) out_.write(text_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

// Appends the text of `size` bytes (a multiple of 3, or the very end), first
// writing out what is buffered when it would not fit.
void Base64Text::put(const std::uint8_t* data, std::size_t size) {
  // A put is never larger than one piece, whose text is exactly the capacity, so it always fits
  // once the buffer is emptied.
  if (used_ + runtime::base64_encoded_size(size) > capacity_) {
    out_.write(text_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }
  used_ = static_cast<std::size_t>(runtime::base64_encode_into(text_.get() + used_, {data, size}) - text_.get());
}

}  // namespace velmorine::ipc_runner
