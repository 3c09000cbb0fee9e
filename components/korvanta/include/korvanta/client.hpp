// An open Korvanta connection: the transport behind an 8192-byte read buffer
// and an 8192-byte write buffer. The protocol's readers and writers
// (reader.hpp) take bytes from and put bytes into these buffers; only a flush
// hands buffered bytes to the transport.
//
// A wait for the server's bytes may be bounded: when `wait_limit` is set and
// passes before any byte arrives, the transport is closed and the read fails
// as timed out. A stream that has failed once is not read from again; the
// owner (the engine's connection) decides to replace it.
#pragma once

#include <korvanta/error.hpp>
#include <net/stream.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmorine::korvanta {

class KorvantaClient {
 public:
  static constexpr std::size_t buffer_size = 8192;

  explicit KorvantaClient(net::Stream stream);
  KorvantaClient(KorvantaClient&&) noexcept = default;
  KorvantaClient& operator=(KorvantaClient&&) noexcept = default;

  // One byte; the end of the stream reads "unexpected end of file".
  awaitable<Result<std::uint8_t, KorvantaError>> read_u8();
  // Exactly `out.size()` bytes, across short reads; the end of the stream
  // reads `eof_text`. A long field read while the buffer is empty goes
  // straight from the transport into `out`.
  awaitable<Result<void, KorvantaError>> read_exact(std::span<std::uint8_t> out, const char* eof_text);

  // Buffers `bytes`, sending what is buffered first when they do not fit; a
  // chunk of at least the buffer's size meeting an empty buffer goes straight
  // to the transport ("write zero" when it takes nothing).
  awaitable<Result<void, KorvantaError>> write(std::span<const std::uint8_t> bytes);
  // Sends everything buffered ("failed to write the buffered data" when the
  // transport takes nothing; the unsent rest stays buffered, in order).
  awaitable<Result<void, KorvantaError>> flush();

  // Bytes received but not yet read (the tests' check that a refusal was
  // consumed whole).
  std::size_t buffered() const { return in_end_ - in_pos_; }

  std::optional<std::chrono::milliseconds> wait_limit;

  net::Stream& transport() { return stream_; }

 private:
  awaitable<Result<std::size_t, KorvantaError>> read_some(std::span<std::uint8_t> into, const char* eof_text);
  awaitable<Result<std::size_t, KorvantaError>> write_some(std::span<const std::uint8_t> bytes);

  net::Stream stream_;
  std::vector<std::uint8_t> in_;
  std::size_t in_pos_ = 0, in_end_ = 0;
  std::vector<std::uint8_t> out_;
};

}  // namespace velmorine::korvanta
