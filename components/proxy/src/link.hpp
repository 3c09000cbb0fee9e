// One SSH connection: a libssh session in non-blocking mode over a TCP socket
// that the runtime's reactor watches. Every libssh call for the session runs on
// the link's strand, so the session is never touched by two threads at once.
//
// libssh reads the socket itself and only a few KiB per call, so readiness is
// never trusted to the reactor's edge alone: each wait is registered first and
// the socket is then polled once, so data that is already there, or that
// arrives while the wait is being registered, always wakes the link.
//
// After the channel is open the link serves one reader, one writer and one
// shutdown at a time (the tunnelled stream's operations). Any libssh call may
// take in packets meant for another operation (a write that finds the window
// closed reads the socket, and the channel data it finds then sits in libssh's
// buffer, where no socket wait can see it), so the link retries all of them
// until a round moves nothing and takes nothing in from the socket.
#pragma once

#include <runtime/asio.hpp>

#include <libssh/libssh.h>

#include <chrono>
#include <memory>
#include <optional>

namespace velmorine::proxy::detail {

enum class WaitOutcome { Ready, TimedOut, Cancelled };

using Clock = std::chrono::steady_clock;

class ReadyWait;

// A stream operation's handler, completed on its own executor (called on the
// link's strand, never inside the operation's initiation).
template <class... Results>
struct PendingHandler {
  // (Asio 1.81's move assignment of any_completion_handler recurses without
  // end, so these are only ever move-constructed.)
  asio::cancellation_slot slot;
  asio::any_completion_handler<void(Results...)> handler;

  explicit PendingHandler(asio::any_completion_handler<void(Results...)> h)
      : slot(asio::get_associated_cancellation_slot(h)), handler(std::move(h)) {}
  PendingHandler(PendingHandler&&) = default;
  PendingHandler& operator=(PendingHandler&&) = delete;

  static PendingHandler from(asio::any_completion_handler<void(Results...)> h) { return PendingHandler(std::move(h)); }
  void finish(Results... results) {
    if (slot.is_connected()) slot.clear();
    complete(std::move(results)...);
  }
  // Completes without touching the slot (from inside the slot's own handler).
  void complete(Results... results) {
    auto h = std::move(handler);
    auto ex = asio::get_associated_executor(h);
    asio::dispatch(ex, [h = std::move(h), ... r = std::move(results)]() mutable { std::move(h)(std::move(r)...); });
  }
};

class Link : public std::enable_shared_from_this<Link> {
 public:
  using Strand = asio::strand<asio::any_io_executor>;

  Link(Strand strand, asio::ip::tcp::socket socket);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  Strand& strand() { return strand_; }
  ssh_session session() const { return session_; }
  ssh_channel channel() const { return channel_; }
  int fd() { return socket_.native_handle(); }

  // Creates the libssh session over the socket (not yet connected).
  bool make_session();
  void set_channel(ssh_channel channel) { channel_ = channel; }
  // The host key accepted at the first key exchange; every later key exchange
  // must present the same one.
  void set_accepted_key(ssh_key key);

  // Waits (on the strand) until the socket is readable, or writable when
  // libssh has output queued, or until `deadline`. Cancellable through the
  // awaiting task's cancellation slot.
  awaitable<WaitOutcome> wait_ready(std::optional<Clock::time_point> deadline);

  // ---- the tunnelled stream's operations (called on the strand) ----
  using IoHandler = PendingHandler<boost::system::error_code, std::size_t>;
  using DoneHandler = PendingHandler<boost::system::error_code>;
  void start_read(asio::mutable_buffer buffer, IoHandler handler);
  void start_write(asio::const_buffer buffer, IoHandler handler);
  void start_shutdown(DoneHandler handler);
  // Ends the channel and the SSH connection at once; pending operations
  // complete with operation_aborted.
  void close();

 private:
  struct PendingIo {
    bool active = false;
    asio::mutable_buffer read;
    asio::const_buffer write;
    std::optional<IoHandler> handler;
  };

  void service();
  bool try_read();
  bool try_write();
  bool try_shutdown();
  void arm_wait();
  bool host_key_unchanged();
  void fail_all(boost::system::error_code ec);
  void start_wait(short events, std::optional<Clock::time_point> deadline,
                  asio::any_completion_handler<void(WaitOutcome)> done, asio::cancellation_slot slot);
  short wanted_events() const;

  Strand strand_;
  asio::ip::tcp::socket socket_;
  ssh_session session_ = nullptr;
  ssh_channel channel_ = nullptr;
  ssh_key accepted_key_ = nullptr;
  bool closed_ = false;
  bool flush_blocked_ = false;  // libssh holds output the socket cannot take yet
  ssh_counter_struct socket_bytes_{}, packets_{};  // what libssh has moved on the socket
  bool broken_ = false;  // the session ended or its host key changed

  PendingIo reading_, writing_;
  bool shutting_down_ = false;
  std::optional<DoneHandler> shutdown_handler_;

  std::shared_ptr<ReadyWait> pump_;  // the stream's current wait
  short pump_events_ = 0;
};

}  // namespace velmorine::proxy::detail
