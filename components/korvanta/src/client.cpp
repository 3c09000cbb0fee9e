/*
 * Moves bytes between a transport and two in-memory buffers, with an optional time limit on each
 * wait for input. Reads are served from the part of the input buffer between two positions and go
 * to the transport only when the two meet; refills and long direct reads share one routine, which
 * holds the time limit and turns end of stream into an error. Writes gather in the output buffer
 * until a flush or a chunk that does not fit pushes them out. A caller must therefore flush a
 * request before waiting for its reply.
 */
#include <korvanta/client.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace velmorine::korvanta {

namespace {

// Closes the transport when the limit passes before `finish`. The timer's
// handler may run on another worker than the waiting task, hence the lock.
struct Watch {
  std::mutex lock;
  // Set under the lock once the read is over; from then on the timer's handler must leave `stream`
  // alone.
  bool finished = false;
  // Set by the handler just before it closes the transport, so the reader can tell a timeout from
  // the transport's own failure.
  bool fired = false;
  net::Stream* stream = nullptr;
};

// Marks the watch finished however the wait ends, an abandoned task included,
// so a late timer never touches a stream that has gone.
struct Finish {
  std::shared_ptr<Watch> watch;
  ~Finish() {
    std::lock_guard held(watch->lock);
    watch->finished = true;
  }
};

}  // namespace

// The input buffer has its full size from the start, as the two positions mark what is valid in
// it; the output buffer's size is the count of unsent bytes.
KorvantaClient::KorvantaClient(net::Stream stream) : stream_(std::move(stream)), in_(buffer_size) {
  out_.reserve(buffer_size);
}

// One transport read, at least one byte on success. The limit covers this single wait, so a field
// that arrives in several pieces may take longer in total.
awaitable<Result<std::size_t, KorvantaError>> KorvantaClient::read_some(std::span<std::uint8_t> into,
                                                                       const char* eof_text) {
  if (!wait_limit) {
    auto n = co_await stream_.read_some(asio::buffer(into.data(), into.size()));
    if (!n) co_return fail(KorvantaError::from_stream(n.error(), eof_text));
    if (*n == 0) co_return fail(KorvantaError::io_error(IoKind::UnexpectedEof, eof_text));
    co_return *n;
  }
  auto watch = std::make_shared<Watch>();
  watch->stream = &stream_;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(*wait_limit);
  timer.async_wait([watch](boost::system::error_code ec) {
    if (ec) return;
    std::lock_guard held(watch->lock);
    // Cancelling the timer cannot recall a handler already queued with success, so the flag
    // decides.
    if (watch->finished) return;
    watch->fired = true;
    // Closing ends the pending read. The lock is held meanwhile, so the reader cannot move on, and
    // the stream cannot go away, during the close.
    watch->stream->close();
  });
  // Declared after the timer, so it is destroyed first.
  Finish finish{watch};
  auto n = co_await stream_.read_some(asio::buffer(into.data(), into.size()));
  bool fired = false;
  {
    std::lock_guard held(watch->lock);
    watch->finished = true;
    fired = watch->fired;
  }
  timer.cancel();
  // Checked before the read's own result, which after the close would show only a cancelled or
  // failed read.
  if (fired) co_return fail(KorvantaError::io_error(IoKind::TimedOut, "timed out waiting for the server"));
  if (!n) co_return fail(KorvantaError::from_stream(n.error(), eof_text));
  if (*n == 0) co_return fail(KorvantaError::io_error(IoKind::UnexpectedEof, eof_text));
  co_return *n;
}

awaitable<Result<std::uint8_t, KorvantaError>> KorvantaClient::read_u8() {
  if (in_pos_ == in_end_) {
    auto n = co_await read_some(std::span(in_.data(), in_.size()), unexpected_eof_text);
    if (!n) co_return fail(std::move(n.error()));
    in_pos_ = 0;
    in_end_ = *n;
  }
  co_return in_[in_pos_++];
}

// With 100 bytes buffered and 10,000 wanted, the 100 are copied first; the other 9,900 exceed the
// buffer, so the next read goes directly into `out`. Once fewer than 8192 are missing, reads go
// through the buffer again, and any surplus stays there for the next field.
awaitable<Result<void, KorvantaError>> KorvantaClient::read_exact(std::span<std::uint8_t> out, const char* eof_text) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (in_pos_ < in_end_) {
      const auto take = std::min(out.size() - done, in_end_ - in_pos_);
      std::memcpy(out.data() + done, in_.data() + in_pos_, take);
      in_pos_ += take;
      done += take;
      continue;
    }
    if (out.size() - done >= buffer_size) {
      auto n = co_await read_some(out.subspan(done), eof_text);
      if (!n) co_return fail(std::move(n.error()));
      done += *n;
      continue;
    }
    auto n = co_await read_some(std::span(in_.data(), in_.size()), eof_text);
    if (!n) co_return fail(std::move(n.error()));
    in_pos_ = 0;
    in_end_ = *n;
  }
  co_return Result<void, KorvantaError>{};
}

awaitable<Result<std::size_t, KorvantaError>> KorvantaClient::write_some(std::span<const std::uint8_t> bytes) {
  auto n = co_await stream_.write_some(asio::buffer(bytes.data(), bytes.size()));
  if (!n) co_return fail(KorvantaError::from_stream(n.error(), unexpected_eof_text));
  co_return *n;
}

awaitable<Result<void, KorvantaError>> KorvantaClient::flush() {
  while (!out_.empty()) {
    auto n = co_await write_some(out_);
    if (!n) co_return fail(std::move(n.error()));
    if (*n == 0) co_return fail(KorvantaError::io_error(IoKind::WriteZero, "failed to write the buffered data"));
    // Dropping only what was sent keeps the rest in order after a short write or a later failure.
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  co_return Result<void, KorvantaError>{};
}

awaitable<Result<void, KorvantaError>> KorvantaClient::write(std::span<const std::uint8_t> bytes) {
  // With 8000 bytes waiting, a chunk of 200 would make 8200, so the 8000 leave first.
  if (out_.size() + bytes.size() > buffer_size) {
    auto flushed = co_await flush();
    if (!flushed) co_return fail(std::move(flushed.error()));
  }
  // Here the output buffer is empty: any waiting byte plus a chunk this long would have exceeded
  // the size and been flushed above. Sending directly thus keeps the order.
  if (bytes.size() >= buffer_size) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      auto n = co_await write_some(bytes.subspan(done));
      if (!n) co_return fail(std::move(n.error()));
      if (*n == 0) co_return fail(KorvantaError::io_error(IoKind::WriteZero, "write zero"));
      done += *n;
    }
    co_return Result<void, KorvantaError>{};
  }
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  co_return Result<void, KorvantaError>{};
}

}  // namespace velmorine::korvanta
