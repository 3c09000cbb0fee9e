// A type-erased, move-only async byte stream.
//
// The database clients speak their protocols over a `Stream` without knowing
// what carries the bytes: a TCP socket, a TLS session over another stream, or
// (later) an SSH channel. `Stream` is an Asio AsyncReadStream/AsyncWriteStream,
// so Asio's composed operations and `ssl::stream<Stream>` work over it, and it
// also offers plain awaitable calls that return errors as values.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

namespace velmorine::net {

using ReadHandler = asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;
using WriteHandler = asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;
using ShutdownHandler = asio::any_completion_handler<void(boost::system::error_code)>;

// What a concrete transport implements. Each call starts one operation and
// completes its handler exactly once, as Asio's socket operations do.
class StreamImpl {
 public:
  virtual ~StreamImpl() = default;
  virtual asio::any_io_executor get_executor() = 0;
  virtual void async_read_some(asio::mutable_buffer buffer, ReadHandler handler) = 0;
  virtual void async_write_some(asio::const_buffer buffer, WriteHandler handler) = 0;
  // Ends the sending direction in an orderly way (TLS close_notify, TCP FIN).
  virtual void async_shutdown(ShutdownHandler handler) = 0;
  // Closes at once; pending operations complete with operation_aborted.
  virtual void close() = 0;
  // How another thread ends the transport while an operation may be pending
  // on it (see runtime/abort_signal.hpp): the pending and every later
  // operation fail. Harmless once the transport is closed. Empty for a
  // transport that cannot be ended this way.
  virtual std::function<void()> ender() { return {}; }

  // A transport that can move bytes at once without waiting (a TCP socket)
  // says so and implements the two calls below: the bytes moved now, or
  // asio::error::would_block when none can move yet. Skipping the reactor
  // when the bytes are already there saves a queued completion, a wake-up
  // and a poll of the reactor per call.
  virtual bool moves_at_once() const { return false; }
  virtual std::size_t read_at_once(asio::mutable_buffer, boost::system::error_code& ec) {
    ec = asio::error::operation_not_supported;
    return 0;
  }
  virtual std::size_t write_at_once(asio::const_buffer, boost::system::error_code& ec) {
    ec = asio::error::operation_not_supported;
    return 0;
  }
};

class Stream {
 public:
  using executor_type = asio::any_io_executor;
  using lowest_layer_type = Stream;

  Stream() = default;
  explicit Stream(std::unique_ptr<StreamImpl> impl) : impl_(std::move(impl)) {}
  Stream(Stream&&) noexcept = default;
  Stream& operator=(Stream&&) noexcept = default;
  ~Stream() {
    if (impl_) impl_->close();
  }

  explicit operator bool() const { return impl_ != nullptr; }
  executor_type get_executor() { return impl_->get_executor(); }
  lowest_layer_type& lowest_layer() { return *this; }

  // Asio stream requirements. Only the first non-empty buffer of a sequence is
  // used, which is all a read_some/write_some promises.
  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, asio::mutable_buffer b) { impl_->async_read_some(b, std::move(handler)); }, token,
        first_buffer<asio::mutable_buffer>(buffers));
  }
  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, asio::const_buffer b) { impl_->async_write_some(b, std::move(handler)); }, token,
        first_buffer<asio::const_buffer>(buffers));
  }
  template <class Token>
  auto async_shutdown(Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code)>(
        [this](auto handler) { impl_->async_shutdown(std::move(handler)); }, token);
  }

  // Awaitable forms: the number of bytes moved, or the transport's error
  // (asio::error::eof when the peer ended the stream). Where the transport
  // can, the bytes are moved at once and the reactor is used only to wait.
  // Right after a write the answer is rarely there yet: while the answers
  // come back quickly (within kAnswerWatch of the write, as a short query's
  // do from a nearby server) the first read watches for it that long before
  // it waits through the reactor, since putting the worker to sleep and
  // waking it costs about as much again on a virtual machine; once an
  // answer took longer it waits through the reactor straight away, until
  // an answer is quick again.
  awaitable<Result<std::size_t, boost::system::error_code>> read_some(asio::mutable_buffer buffer);
  awaitable<Result<std::size_t, boost::system::error_code>> write_some(asio::const_buffer buffer);
  awaitable<Result<void, boost::system::error_code>> shutdown();
  void close() {
    if (impl_) impl_->close();
  }
  std::function<void()> ender() { return impl_ ? impl_->ender() : std::function<void()>(); }

 private:
  template <class Buffer, class Sequence>
  static Buffer first_buffer(const Sequence& buffers) {
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
      Buffer b(*it);
      if (b.size() != 0) return b;
    }
    return Buffer();
  }

  // Whether the next read should wait first (the last call was a write), and
  // how many calls in a row completed at once: after kAtOnceRun of them one
  // goes through the reactor's queue, so a long transfer lets the worker's
  // other tasks run in between.
  static constexpr unsigned kAtOnceRun = 16;
  static constexpr std::chrono::microseconds kAnswerWatch{50};
  bool answer_pending_ = false;
  bool answers_quick_ = true;  // the last answer came within kAnswerWatch
  std::chrono::steady_clock::time_point written_at_;
  unsigned at_once_run_ = 0;
  std::unique_ptr<StreamImpl> impl_;
};

}  // namespace velmorine::net
