// A loopback HTTP/1.1 server for the engines that speak HTTP, standing in
// for a query service: every request is one statement, answered (or not)
// as the test's policy says, on a thread of its own per connection. It
// counts the connections open right now and notes when each statement was
// read, and whether its sender had already closed the connection by then,
// so a test can tell what reached the server and when.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmorine::app_database_test {

class HttpStandIn {
 public:
  using Clock = std::chrono::steady_clock;
  // What becomes of the n-th statement (from 0, in arrival order).
  struct Answer {
    bool silent = false;  // never answered: the server only waits for its peer to go
    int status = 200;
    std::chrono::milliseconds delay{0};
    std::string body;
  };
  using Policy = std::function<Answer(int n)>;
  struct Arrival {
    Clock::time_point read_at;
    // The client had ended the connection when the server read the
    // statement: it was sent before that end, however late it was read.
    bool sender_gone = false;
  };

  explicit HttpStandIn(Policy policy) : policy_(std::move(policy)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 256);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~HttpStandIn() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::vector<std::thread> sessions;
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      sessions.swap(sessions_);
    }
    for (auto& t : sessions) t.join();
  }
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;

  std::uint16_t port() const { return port_; }
  int open_connections() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(open_.size());
  }
  std::vector<Arrival> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  // Waits, at most `limit`, until `ready()` holds (checked on every change).
  bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      lock.unlock();
      const bool r = ready();
      lock.lock();
      return r;
    });
  }

 private:
  // The head up to its blank line and a Content-Length body; false when the
  // peer ended the connection first.
  static bool read_request(int fd, std::string& pending) {
    std::size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos)
      if (!read_more(fd, pending)) return false;
    std::size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "})
      if (auto at = pending.find(name); at != std::string::npos && at < head_end)
        length = std::strtoul(pending.c_str() + at + std::char_traits<char>::length(name), nullptr, 10);
    while (pending.size() < head_end + 4 + length)
      if (!read_more(fd, pending)) return false;
    pending.erase(0, head_end + 4 + length);
    return true;
  }
  static bool read_more(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
      const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      into.append(buf, static_cast<std::size_t>(got));
      return true;
    }
  }
  static bool peer_gone(int fd) {
    char c;
    const ssize_t r = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  static void write_all(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t put = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      at += static_cast<std::size_t>(put);
    }
  }

  void session(int fd) {
    std::string pending;
    while (!stopping_ && read_request(fd, pending)) {
      int n = 0;
      {
        std::lock_guard lock(mutex_);
        n = static_cast<int>(arrivals_.size());
        arrivals_.push_back(Arrival{Clock::now(), peer_gone(fd)});
        changed_.notify_all();
      }
      const Answer a = policy_(n);
      if (a.silent) {
        std::string ignored;
        while (read_more(fd, ignored)) ignored.clear();
        return;
      }
      if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
      write_all(fd, "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(a.body.size()) + "\r\n\r\n" + a.body);
    }
  }
  void accept_loop() {
    while (!stopping_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      open_.push_back(fd);
      changed_.notify_all();
      sessions_.emplace_back([this, fd] {
        session(fd);
        {
          std::lock_guard inner(mutex_);
          std::erase(open_, fd);
          changed_.notify_all();
        }
        ::close(fd);
      });
    }
  }

  Policy policy_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> open_;
  std::vector<std::thread> sessions_;
  std::vector<Arrival> arrivals_;
};

}  // namespace velmorine::app_database_test
