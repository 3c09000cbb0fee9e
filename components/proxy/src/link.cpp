#include "link.hpp"

#include <poll.h>

#include <algorithm>
#include <climits>

namespace velmorine::proxy::detail {

// One readiness wait: a reactor wait per wanted direction, an optional
// deadline, and the caller's handler, completed once (always posted).
class ReadyWait : public std::enable_shared_from_this<ReadyWait> {
 public:
  ReadyWait(Link::Strand strand, asio::any_completion_handler<void(WaitOutcome)> done)
      : strand_(std::move(strand)), done_(std::move(done)) {}

  void start(asio::ip::tcp::socket& socket, short events, std::optional<Clock::time_point> deadline,
             asio::cancellation_slot slot) {
    auto self = shared_from_this();
    if (events & POLLIN) {
      read_outstanding_ = true;
      socket.async_wait(asio::ip::tcp::socket::wait_read,
                        asio::bind_cancellation_slot(read_cancel_.slot(),
                                                     asio::bind_executor(strand_, [self](boost::system::error_code) {
                                                       self->read_outstanding_ = false;
                                                       self->finish(WaitOutcome::Ready);
                                                     })));
    }
    if (events & POLLOUT) {
      write_outstanding_ = true;
      socket.async_wait(asio::ip::tcp::socket::wait_write,
                        asio::bind_cancellation_slot(write_cancel_.slot(),
                                                     asio::bind_executor(strand_, [self](boost::system::error_code) {
                                                       self->write_outstanding_ = false;
                                                       self->finish(WaitOutcome::Ready);
                                                     })));
    }
    if (deadline) {
      timer_.emplace(strand_, *deadline);
      timer_->async_wait(asio::bind_executor(strand_, [self](boost::system::error_code ec) {
        if (!ec) self->finish(WaitOutcome::TimedOut);
      }));
    }
    if (slot.is_connected()) {
      std::weak_ptr<ReadyWait> weak = self;
      auto strand = strand_;
      slot.assign([weak, strand](asio::cancellation_type) {
        asio::post(strand, [weak] {
          if (auto w = weak.lock()) w->finish(WaitOutcome::Cancelled);
        });
      });
    }
    // Registered first, polled second: nothing that is already there or
    // arrives meanwhile can be missed.
    pollfd p{socket.native_handle(), events, 0};
    if (::poll(&p, 1, 0) > 0) finish(WaitOutcome::Ready);
  }

  // On the strand; the first call wins.
  void finish(WaitOutcome outcome) {
    if (finished_) return;
    finished_ = true;
    if (read_outstanding_) read_cancel_.emit(asio::cancellation_type::all);
    if (write_outstanding_) write_cancel_.emit(asio::cancellation_type::all);
    if (timer_) timer_->cancel();
    asio::post(strand_, [h = std::move(done_), outcome]() mutable { std::move(h)(outcome); });
  }

 private:
  Link::Strand strand_;
  asio::any_completion_handler<void(WaitOutcome)> done_;
  asio::cancellation_signal read_cancel_, write_cancel_;
  bool read_outstanding_ = false, write_outstanding_ = false;
  std::optional<asio::steady_timer> timer_;
  bool finished_ = false;
};

namespace {
// Takes the handler out of its slot before completing, so a completion that
// starts the next operation finds the slot free.
template <class H, class... R>
void finish_io(std::optional<H>& pending, R... results) {
  H h = std::move(*pending);
  pending.reset();
  h.finish(std::move(results)...);
}
template <class H, class... R>
void finish_done(std::optional<H>& pending, R... results) {
  finish_io(pending, std::move(results)...);
}
}  // namespace

Link::Link(Strand strand, asio::ip::tcp::socket socket) : strand_(std::move(strand)), socket_(std::move(socket)) {}

Link::~Link() {
  close();
  if (accepted_key_) ssh_key_free(accepted_key_);
}

bool Link::make_session() {
  session_ = ssh_new();
  if (session_) ssh_set_counters(session_, &socket_bytes_, &packets_);
  return session_ != nullptr;
}

void Link::set_accepted_key(ssh_key key) {
  if (accepted_key_) ssh_key_free(accepted_key_);
  accepted_key_ = key;
}

short Link::wanted_events() const {
  short events = POLLIN;
  if (session_ && (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING)) events |= POLLOUT;
  return events;
}

void Link::start_wait(short events, std::optional<Clock::time_point> deadline,
                      asio::any_completion_handler<void(WaitOutcome)> done, asio::cancellation_slot slot) {
  auto wait = std::make_shared<ReadyWait>(strand_, std::move(done));
  wait->start(socket_, events, deadline, slot);
}


awaitable<WaitOutcome> Link::wait_ready(std::optional<Clock::time_point> deadline) {
  short events = wanted_events();
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(WaitOutcome)>(
      [this, events, deadline](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        start_wait(events, deadline, std::move(handler), slot);
      },
      asio::use_awaitable);
}

// ---- the tunnelled stream ----

void Link::start_read(asio::mutable_buffer buffer, IoHandler handler) {
  if (closed_ || reading_.active) {
    handler.finish(closed_ ? asio::error::operation_aborted : asio::error::in_progress, 0);
    return;
  }
  reading_.active = true;
  reading_.read = buffer;
  reading_.handler.emplace(std::move(handler));
  if (reading_.handler->slot.is_connected()) {
    std::weak_ptr<Link> weak = weak_from_this();
    auto strand = strand_;
    reading_.handler->slot.assign([weak, strand](asio::cancellation_type) {
      asio::post(strand, [weak] {
        auto self = weak.lock();
        if (!self || !self->reading_.active) return;
        self->reading_.active = false;
        auto h = std::move(*self->reading_.handler);
        self->reading_.handler.reset();
        h.complete(asio::error::operation_aborted, 0);
      });
    });
  }
  service();
}

void Link::start_write(asio::const_buffer buffer, IoHandler handler) {
  if (closed_ || writing_.active) {
    handler.finish(closed_ ? asio::error::operation_aborted : asio::error::in_progress, 0);
    return;
  }
  writing_.active = true;
  writing_.write = buffer;
  writing_.handler.emplace(std::move(handler));
  if (writing_.handler->slot.is_connected()) {
    std::weak_ptr<Link> weak = weak_from_this();
    auto strand = strand_;
    writing_.handler->slot.assign([weak, strand](asio::cancellation_type) {
      asio::post(strand, [weak] {
        auto self = weak.lock();
        if (!self || !self->writing_.active) return;
        self->writing_.active = false;
        auto h = std::move(*self->writing_.handler);
        self->writing_.handler.reset();
        h.complete(asio::error::operation_aborted, 0);
      });
    });
  }
  service();
}

void Link::start_shutdown(DoneHandler handler) {
  if (closed_ || shutting_down_) {
    handler.finish(closed_ ? asio::error::operation_aborted : asio::error::in_progress);
    return;
  }
  shutting_down_ = true;
  shutdown_handler_.emplace(std::move(handler));
  service();
}

bool Link::try_read() {
  std::size_t want = std::min<std::size_t>(reading_.read.size(), INT_MAX);
  auto* into = static_cast<char*>(reading_.read.data());
  // Fill as much of the buffer as the socket holds now: libssh takes in only
  // a few KiB from the socket per call, while every completed read costs a
  // hop to the reader's executor and back.
  std::size_t moved = 0;
  int n = 0;
  while (moved < want) {
    std::uint64_t taken_in = socket_bytes_.in_bytes;
    n = ssh_channel_read_nonblocking(channel_, into + moved, static_cast<uint32_t>(want - moved), 0);
    if (n > 0) {
      moved += static_cast<std::size_t>(n);
    } else if (n != 0 || socket_bytes_.in_bytes == taken_in) {
      break;
    }
  }
  boost::system::error_code ec;
  if (want == 0 || moved > 0) {
    // an empty read completes at once, as a socket's does; an end or a
    // failure after some data is seen by the next read
  } else if (n == SSH_EOF || (n == 0 && (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_)))) {
    ec = asio::error::eof;
  } else if (n == SSH_ERROR) {
    // The session ended under the channel: its reader sees the end.
    broken_ = true;
    ec = asio::error::eof;
  } else {
    return false;
  }
  reading_.active = false;
  finish_io(reading_.handler, ec, moved);
  return true;
}

bool Link::try_write() {
  if (broken_ || ssh_channel_is_closed(channel_)) {
    writing_.active = false;
    finish_io(writing_.handler, boost::system::error_code(asio::error::broken_pipe), std::size_t{0});
    return true;
  }
  // Take more only once libssh has handed what it holds to the socket, so a
  // slow SSH server holds the writer back instead of filling memory.
  if (flush_blocked_) return false;
  std::size_t want = std::min<std::size_t>(writing_.write.size(), 1u << 20);
  if (want == 0) {
    writing_.active = false;
    finish_io(writing_.handler, boost::system::error_code{}, std::size_t{0});
    return true;
  }
  int n = ssh_channel_write(channel_, writing_.write.data(), static_cast<uint32_t>(want));
  if (n == 0) return false;  // the peer's window is full
  writing_.active = false;
  if (n < 0) {
    broken_ = true;
    finish_io(writing_.handler, boost::system::error_code(asio::error::broken_pipe), std::size_t{0});
  } else {
    finish_io(writing_.handler, boost::system::error_code{}, static_cast<std::size_t>(n));
  }
  return true;
}

bool Link::try_shutdown() {
  if (writing_.active) return false;  // end of data goes after the data
  boost::system::error_code ec;
  if (broken_ || ssh_channel_is_closed(channel_) || ssh_channel_send_eof(channel_) != SSH_OK) ec = asio::error::broken_pipe;
  shutting_down_ = false;
  finish_done(shutdown_handler_, ec);
  return true;
}

bool Link::host_key_unchanged() {
  if (!accepted_key_) return true;
  ssh_key current = nullptr;
  if (ssh_get_server_publickey(session_, &current) != SSH_OK) return true;
  bool same = ssh_key_cmp(current, accepted_key_, SSH_KEY_CMP_PUBLIC) == 0;
  ssh_key_free(current);
  return same;
}

void Link::service() {
  if (closed_ || !channel_) return;
  for (;;) {
    std::uint64_t taken_in = socket_bytes_.in_bytes + packets_.in_packets;
    // Hand what libssh holds to the socket first. libssh's write-pending flag
    // stays raised after every send until its own poll clears it, so only the
    // flush's answer says whether output is still waiting for the socket.
    int rc = ssh_blocking_flush(session_, 0);
    if (rc == SSH_ERROR) broken_ = true;
    flush_blocked_ = rc == SSH_AGAIN;
    bool progress = false;
    if (writing_.active && try_write()) progress = true;
    if (shutting_down_ && try_shutdown()) progress = true;
    if (reading_.active && try_read()) progress = true;
    // Only a round that moved nothing and read nothing from the socket leaves
    // every operation waiting on something the socket will announce.
    if (!progress && socket_bytes_.in_bytes + packets_.in_packets == taken_in) break;
    if (closed_) return;
  }
  // A re-key must present the key of the first exchange; anything else ends
  // the connection before another byte is trusted.
  if (!host_key_unchanged()) {
    broken_ = true;
    close();
    return;
  }
  arm_wait();
}

void Link::arm_wait() {
  bool busy = reading_.active || writing_.active || shutting_down_;
  if (!busy && !flush_blocked_) return;
  short events = flush_blocked_ ? short(POLLIN | POLLOUT) : short(POLLIN);
  if (pump_) {
    if ((pump_events_ & events) == events) return;
    pump_->finish(WaitOutcome::Cancelled);  // its completion re-arms with the wider set
    return;
  }
  std::weak_ptr<Link> weak = weak_from_this();
  auto wait = std::make_shared<ReadyWait>(strand_, [weak](WaitOutcome) {
    auto self = weak.lock();
    if (!self) return;
    self->pump_.reset();
    self->service();
  });
  pump_ = wait;
  pump_events_ = events;
  wait->start(socket_, events, std::nullopt, asio::cancellation_slot());
}

void Link::fail_all(boost::system::error_code ec) {
  if (reading_.active) {
    reading_.active = false;
    finish_io(reading_.handler, ec, std::size_t{0});
  }
  if (writing_.active) {
    writing_.active = false;
    finish_io(writing_.handler, ec, std::size_t{0});
  }
  if (shutting_down_) {
    shutting_down_ = false;
    finish_done(shutdown_handler_, ec);
  }
}

void Link::close() {
  if (closed_) return;
  closed_ = true;
  fail_all(broken_ ? boost::system::error_code(asio::error::connection_reset)
                   : boost::system::error_code(asio::error::operation_aborted));
  if (pump_) {
    pump_->finish(WaitOutcome::Cancelled);
    pump_.reset();
  }
  if (channel_) {
    ssh_channel_close(channel_);
    ssh_channel_free(channel_);
    channel_ = nullptr;
  }
  if (session_) {
    ssh_disconnect(session_);
    ssh_free(session_);
    session_ = nullptr;
  }
  // libssh never closes a descriptor it was handed; the socket is ours.
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace velmorine::proxy::detail
