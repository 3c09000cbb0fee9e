// Whole-message transport over a connection's byte stream (plain or TLS, over
// TCP or a tunnel): 8192-byte read and write buffers, the five-byte header then
// exactly the body, and the asynchronous reports the client never acts on
// (ParameterStatus, BackendKeyData, NoticeResponse) passed over.
#pragma once

#include <net/stream.hpp>
#include <pgsq/messages.hpp>

namespace velmorine::pgsq {

class PgStream {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit PgStream(net::Stream stream);
  PgStream(PgStream&&) noexcept = default;
  PgStream& operator=(PgStream&&) noexcept = default;

  // The next message other than ParameterStatus, BackendKeyData and
  // NoticeResponse (`Io` or `PgWire` on failure).
  awaitable<Result<BackendMessage, PgsqError>> read_backend_message();

  // Hands `bytes` (one or more encoded frontend messages) to the stream and
  // flushes it; nothing is left buffered when it returns.
  awaitable<Result<void, PgsqError>> write_all(std::span<const std::uint8_t> bytes);

  // Nothing when the next message is ReadyForQuery; else `Message`
  // "expected 'ReadyForQuery' but received '...'".
  awaitable<Result<void, PgsqError>> wait_ready_for_query();

  // A scratch buffer for encoding one outgoing message without allocating.
  std::vector<std::uint8_t>& out() { return out_; }
  // Writes what `out()` holds and empties it.
  awaitable<Result<void, PgsqError>> flush_out();

  net::Stream& raw() { return stream_; }

 private:
  awaitable<Result<void, PgsqError>> read_exact(std::uint8_t* dst, std::size_t n);
  // Copies n bytes when the read buffer holds them all; false otherwise.
  bool take_buffered(std::uint8_t* dst, std::size_t n);

  net::Stream stream_;
  std::vector<std::uint8_t> in_;
  std::size_t in_pos_ = 0, in_end_ = 0;
  std::vector<std::uint8_t> out_;
};

// Reads exactly `n` bytes from `stream` without any buffering ("early eof"
// when it ends first). The SSL answer is read this way so that no byte after
// it is consumed.
awaitable<Result<void, PgsqError>> read_exact_unbuffered(net::Stream& stream, std::uint8_t* dst, std::size_t n);
// Writes all of `bytes` without buffering ("write zero" when none is taken).
awaitable<Result<void, PgsqError>> write_all_unbuffered(net::Stream& stream, std::span<const std::uint8_t> bytes);

// Maps a stream error to `Io` (the end of the stream reads "early eof").
PgsqError io_error_from(const boost::system::error_code& ec);

}  // namespace velmorine::pgsq
