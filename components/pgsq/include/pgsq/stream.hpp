// Whole-message transport over a connection's byte stream (plain or TLS, over
// TCP or a tunnel): a 256 KiB read buffer and an 8192-byte write buffer, the
// five-byte header then exactly the body, and the asynchronous reports the
// client never acts on (ParameterStatus, BackendKeyData, NoticeResponse)
// passed over. The read buffer is large so that a big result arrives in few
// system calls and nearly every row can be taken from it in place.
#pragma once

#include <net/stream.hpp>
#include <pgsq/messages.hpp>

#include <optional>
#include <span>

namespace velmorine::pgsq {

class PgStream {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  static constexpr std::size_t kReadBufferSize = 256 * 1024;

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

  // The body of the next message when it is a DataRow lying whole in the read
  // buffer: consumed, and valid until the next read. Nothing otherwise (the
  // message stays for read_backend_message).
  std::optional<std::span<const std::uint8_t>> take_buffered_data_row();

  // The next message other than the reports passed over, taken as
  // read_backend_message takes it, when it lies whole in the read buffer;
  // nothing when a read must come first (or its header is bad, which
  // read_backend_message reports). The short messages that close every
  // answer are taken this way without a coroutine of their own.
  std::optional<Result<BackendMessage, PgsqError>> take_buffered_message();

  // Reads until the next message lies whole in the read buffer, or until its
  // header is there when the message is longer than the buffer.
  awaitable<Result<void, PgsqError>> buffer_next_message();
  // Whether buffer_next_message would return at once: the next message lies
  // whole in the read buffer, or its header says it is longer than the
  // buffer or has a bad length.
  bool next_message_buffered() const;
  // The type byte and length word of the next message when its header is
  // in the read buffer, so a caller can refuse it before its body is read.
  struct Header {
    char type;
    std::int32_t length;
  };
  std::optional<Header> buffered_header() const;

  // A scratch buffer for encoding one outgoing message without allocating.
  std::vector<std::uint8_t>& out() { return out_; }
  // Writes what `out()` holds and empties it.
  awaitable<Result<void, PgsqError>> flush_out();

  net::Stream& raw() { return stream_; }

  // The backend's key for cancel requests, from the last BackendKeyData
  // passed over (none before start-up has sent one).
  const std::optional<BackendKeyData>& backend_key() const { return backend_key_; }

 private:
  awaitable<Result<void, PgsqError>> read_exact(std::uint8_t* dst, std::size_t n);
  // The next message, of `total` bytes with its header: one that lies whole
  // in the read buffer, or one whose rest is still to be read.
  Result<BackendMessage, PgsqError> take_message_of(std::size_t total);
  // True for the reports the client never acts on (the backend key is kept).
  bool passed_over(const BackendMessage& message);
  awaitable<Result<BackendMessage, PgsqError>> read_long_message(std::size_t total);
  // The length word of the buffered header (five bytes must be buffered).
  std::int32_t buffered_length() const;

  net::Stream stream_;
  std::vector<std::uint8_t> in_;
  std::size_t in_pos_ = 0, in_end_ = 0;
  std::vector<std::uint8_t> out_;
  std::optional<BackendKeyData> backend_key_;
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
