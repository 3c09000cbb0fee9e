#include <pgsq/stream.hpp>

#include <boost/asio/ssl/error.hpp>

#include <algorithm>
#include <cstring>

namespace velmorine::pgsq {
namespace {

// Frames up to this size get their whole buffer at once; longer ones grow as
// their bytes arrive, so a lying length costs no more memory than the bytes
// the peer really sends.
constexpr std::size_t kEagerFrame = 1 << 20;

}  // namespace

PgsqError io_error_from(const boost::system::error_code& ec) {
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return PgsqError::early_eof();
  return PgsqError::io_error(ec, ec.message());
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

PgStream::PgStream(net::Stream stream) : stream_(std::move(stream)), in_(kBufferSize) { out_.reserve(kBufferSize); }

awaitable<Result<void, PgsqError>> PgStream::read_exact(std::uint8_t* dst, std::size_t n) {
  while (n > 0) {
    if (in_pos_ == in_end_) {
      // Large remainders go straight into the destination.
      if (n >= kBufferSize) {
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

bool PgStream::take_buffered(std::uint8_t* dst, std::size_t n) {
  if (in_end_ - in_pos_ < n) return false;
  std::memcpy(dst, in_.data() + in_pos_, n);
  in_pos_ += n;
  return true;
}

awaitable<Result<BackendMessage, PgsqError>> PgStream::read_backend_message() {
  for (;;) {
    std::uint8_t header[5];
    // Most messages already sit whole in the read buffer: take them without
    // suspending.
    if (!take_buffered(header, 5)) {
      auto h = co_await read_exact(header, 5);
      if (!h) co_return fail(h.error());
    }
    std::int32_t length = static_cast<std::int32_t>((std::uint32_t(header[1]) << 24) | (std::uint32_t(header[2]) << 16) |
                                                    (std::uint32_t(header[3]) << 8) | std::uint32_t(header[4]));
    if (length < 4) co_return fail(PgsqError::pgwire("invalid message length " + std::to_string(length)));
    if (length > kMaxMessageLength) {
      co_return fail(PgsqError::pgwire("message length " + std::to_string(length) + " exceeds the limit"));
    }
    std::size_t total = static_cast<std::size_t>(length) + 1;
    std::vector<std::uint8_t> frame;
    frame.reserve(std::min(total, kEagerFrame));
    frame.assign(header, header + 5);
    std::size_t have = 5;
    while (have < total) {
      std::size_t next = total <= kEagerFrame ? total : std::min(total, std::max(have * 2, kEagerFrame));
      frame.resize(next);
      if (!take_buffered(frame.data() + have, next - have)) {
        auto r = co_await read_exact(frame.data() + have, next - have);
        if (!r) co_return fail(r.error());
      }
      have = next;
    }
    auto message = decode_backend_message(std::move(frame));
    if (!message) co_return fail(message.error());
    if (std::holds_alternative<ParameterStatus>(*message) || std::holds_alternative<BackendKeyData>(*message) ||
        std::holds_alternative<NoticeResponse>(*message)) {
      continue;
    }
    co_return std::move(*message);
  }
}

awaitable<Result<void, PgsqError>> PgStream::write_all(std::span<const std::uint8_t> bytes) {
  co_return co_await write_all_unbuffered(stream_, bytes);
}

awaitable<Result<void, PgsqError>> PgStream::flush_out() {
  auto r = co_await write_all_unbuffered(stream_, out_);
  out_.clear();
  co_return r;
}

awaitable<Result<void, PgsqError>> PgStream::wait_ready_for_query() {
  auto m = co_await read_backend_message();
  if (!m) co_return fail(m.error());
  if (std::holds_alternative<ReadyForQuery>(*m)) co_return Result<void, PgsqError>{};
  co_return fail(PgsqError::unexpected("ReadyForQuery", debug_text(*m)));
}

}  // namespace velmorine::pgsq
