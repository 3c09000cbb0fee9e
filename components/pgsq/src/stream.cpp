#include <pgsq/stream.hpp>

#include <net/io_cause.hpp>

#include <boost/asio/ssl/error.hpp>

#include <algorithm>
#include <cstring>

namespace velmorine::pgsq {
namespace {

// Frames up to this size get their whole buffer at once; longer ones grow as
// their bytes arrive, so a lying length costs no more memory than the bytes
// the peer really sends.
constexpr std::size_t kEagerFrame = 1 << 20;

std::int32_t max_length(std::uint8_t type) { return type == 'D' ? kMaxMessageLength : kMaxReportLength; }

}  // namespace

PgsqError io_error_from(const boost::system::error_code& ec) {
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return PgsqError::early_eof();
  return PgsqError::io_error(ec, ec.message(), net::stream_failure_cause(ec));
}

awaitable<Result<void, PgsqError>> read_exact_unbuffered(net::Stream& stream, std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    auto r = co_await stream.read_some(asio::buffer(dst + got, n - got));
    if (!r) co_return fail(io_error_from(r.error()));
    if (*r == 0) co_return fail(PgsqError::early_eof());
    got += *r;
  }
  co_return Result<void, PgsqError>{};
}

awaitable<Result<void, PgsqError>> write_all_unbuffered(net::Stream& stream, std::span<const std::uint8_t> bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    auto r = co_await stream.write_some(asio::buffer(bytes.data() + put, bytes.size() - put));
    if (!r) co_return fail(io_error_from(r.error()));
    if (*r == 0) co_return fail(PgsqError::write_zero());
    put += *r;
  }
  co_return Result<void, PgsqError>{};
}

PgStream::PgStream(net::Stream stream) : stream_(std::move(stream)), in_(kReadBufferSize) { out_.reserve(kBufferSize); }

std::int32_t PgStream::buffered_length() const {
  const std::uint8_t* h = in_.data() + in_pos_;
  return static_cast<std::int32_t>((std::uint32_t(h[1]) << 24) | (std::uint32_t(h[2]) << 16) | (std::uint32_t(h[3]) << 8) |
                                   std::uint32_t(h[4]));
}

bool PgStream::next_message_buffered() const {
  const std::size_t have = in_end_ - in_pos_;
  if (have < 5) return false;
  const std::int32_t length = buffered_length();
  // A bad length is for read_backend_message to report.
  if (length < 4 || length > max_length(in_[in_pos_])) return true;
  const std::size_t total = static_cast<std::size_t>(length) + 1;
  // One longer than the buffer is read into its own frame from here, and
  // its header alone lets a caller refuse it first.
  return have >= total || total > in_.size();
}

std::optional<PgStream::Header> PgStream::buffered_header() const {
  if (in_end_ - in_pos_ < 5) return std::nullopt;
  return Header{static_cast<char>(in_[in_pos_]), buffered_length()};
}

awaitable<Result<void, PgsqError>> PgStream::buffer_next_message() {
  if (next_message_buffered()) co_return Result<void, PgsqError>{};
  // Keep the unread part and read behind it.
  std::memmove(in_.data(), in_.data() + in_pos_, in_end_ - in_pos_);
  in_end_ -= in_pos_;
  in_pos_ = 0;
  while (!next_message_buffered()) {
    auto r = co_await stream_.read_some(asio::buffer(in_.data() + in_end_, in_.size() - in_end_));
    if (!r) co_return fail(io_error_from(r.error()));
    if (*r == 0) co_return fail(PgsqError::early_eof());
    in_end_ += *r;
  }
  co_return Result<void, PgsqError>{};
}

std::optional<std::span<const std::uint8_t>> PgStream::take_buffered_data_row() {
  const std::size_t have = in_end_ - in_pos_;
  if (have < 5 || in_[in_pos_] != 'D') return std::nullopt;
  const std::int32_t length = buffered_length();
  if (length < 4 || static_cast<std::size_t>(length) + 1 > have) return std::nullopt;
  std::span<const std::uint8_t> body(in_.data() + in_pos_ + 5, static_cast<std::size_t>(length) - 4);
  in_pos_ += static_cast<std::size_t>(length) + 1;
  return body;
}

awaitable<Result<void, PgsqError>> PgStream::read_exact(std::uint8_t* dst, std::size_t n) {
  while (n > 0) {
    if (in_pos_ == in_end_) {
      // Large remainders go straight into the destination.
      if (n >= in_.size()) {
        auto r = co_await stream_.read_some(asio::buffer(dst, n));
        if (!r) co_return fail(io_error_from(r.error()));
        if (*r == 0) co_return fail(PgsqError::early_eof());
        dst += *r;
        n -= *r;
        continue;
      }
      auto r = co_await stream_.read_some(asio::buffer(in_.data(), in_.size()));
      if (!r) co_return fail(io_error_from(r.error()));
      if (*r == 0) co_return fail(PgsqError::early_eof());
      in_pos_ = 0;
      in_end_ = *r;
    }
    std::size_t take = std::min(n, in_end_ - in_pos_);
    std::memcpy(dst, in_.data() + in_pos_, take);
    in_pos_ += take;
    dst += take;
    n -= take;
  }
  co_return Result<void, PgsqError>{};
}

Result<BackendMessage, PgsqError> PgStream::take_message_of(std::size_t total) {
  const std::span<const std::uint8_t> bytes(in_.data() + in_pos_, total);
  in_pos_ += total;
  // Read where it lies: the short messages around every result need no
  // frame of their own (a DataRow keeps its frame, so it gets one).
  if (bytes[0] != 'D') return decode_backend_message_at(bytes);
  return decode_backend_message(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

awaitable<Result<BackendMessage, PgsqError>> PgStream::read_long_message(std::size_t total) {
  // Longer than the read buffer: its own buffer, grown as the bytes arrive,
  // so a lying length costs no more memory than the bytes the peer really
  // sends.
  std::vector<std::uint8_t> frame;
  frame.reserve(std::min(total, kEagerFrame));
  frame.assign(in_.data() + in_pos_, in_.data() + in_pos_ + 5);
  in_pos_ += 5;
  std::size_t have = 5;
  while (have < total) {
    std::size_t next = total <= kEagerFrame ? total : std::min(total, std::max(have * 2, kEagerFrame));
    frame.resize(next);
    auto r = co_await read_exact(frame.data() + have, next - have);
    if (!r) co_return fail(r.error());
    have = next;
  }
  co_return decode_backend_message(std::move(frame));
}

bool PgStream::passed_over(const BackendMessage& message) {
  if (auto* key = std::get_if<BackendKeyData>(&message)) {
    backend_key_ = *key;
    return true;
  }
  return std::holds_alternative<ParameterStatus>(message) || std::holds_alternative<NoticeResponse>(message);
}

std::optional<Result<BackendMessage, PgsqError>> PgStream::take_buffered_message() {
  for (;;) {
    const std::size_t have = in_end_ - in_pos_;
    if (have < 5) return std::nullopt;
    const std::int32_t length = buffered_length();
    if (length < 4 || length > kMaxMessageLength) return std::nullopt;
    const std::size_t total = static_cast<std::size_t>(length) + 1;
    if (total > have) return std::nullopt;
    auto message = take_message_of(total);
    if (message && passed_over(*message)) continue;
    return message;
  }
}

awaitable<Result<BackendMessage, PgsqError>> PgStream::read_backend_message() {
  for (;;) {
    if (auto buffered = take_buffered_message()) co_return std::move(*buffered);
    if (auto b = co_await buffer_next_message(); !b) co_return fail(b.error());
    const std::int32_t length = buffered_length();
    if (length < 4) co_return fail(PgsqError::pgwire("invalid message length " + std::to_string(length)));
    if (length > max_length(in_[in_pos_])) {
      co_return fail(PgsqError::pgwire("message length " + std::to_string(length) + " exceeds the limit"));
    }
    const std::size_t total = static_cast<std::size_t>(length) + 1;
    // Whole now: taken at the top of the loop.
    if (total <= in_end_ - in_pos_) continue;
    auto message = co_await read_long_message(total);
    if (!message) co_return fail(message.error());
    if (passed_over(*message)) continue;
    co_return std::move(*message);
  }
}

awaitable<Result<void, PgsqError>> PgStream::flush_out() {
  // The loop of write_all_unbuffered, here rather than called, to spare
  // every query a coroutine.
  std::size_t put = 0;
  while (put < out_.size()) {
    auto r = co_await stream_.write_some(asio::buffer(out_.data() + put, out_.size() - put));
    if (!r) {
      out_.clear();
      co_return fail(io_error_from(r.error()));
    }
    if (*r == 0) {
      out_.clear();
      co_return fail(PgsqError::write_zero());
    }
    put += *r;
  }
  out_.clear();
  co_return Result<void, PgsqError>{};
}

awaitable<Result<void, PgsqError>> PgStream::write_all(std::span<const std::uint8_t> bytes) {
  co_return co_await write_all_unbuffered(stream_, bytes);
}

awaitable<Result<void, PgsqError>> PgStream::wait_ready_for_query() {
  auto m = co_await read_backend_message();
  if (!m) co_return fail(m.error());
  if (std::holds_alternative<ReadyForQuery>(*m)) co_return Result<void, PgsqError>{};
  co_return fail(PgsqError::unexpected("ReadyForQuery", debug_text(*m)));
}

}  // namespace velmorine::pgsq
