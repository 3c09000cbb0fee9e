// A hostile loopback server for the engines' clients: it completes the
// protocol's start-up, answers every statement but the one that names
// "stall", and for that one sends the start of a result and then goes silent
// in the middle of a row, ignoring cancel requests; it only watches for its
// peer to end the connection. Each engine's script is a function of the
// accepted socket (blocking I/O on a thread of its own).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmorine::app_database_test {

class StallingServer {
 public:
  // Reads exactly n bytes; false when the peer ended the connection first.
  static bool read_exact(int fd, void* to, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(to);
    while (n > 0) {
      const ssize_t got = ::recv(fd, p, n, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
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

  // The script runs on each accepted connection; it returns when it is done
  // with the socket, which is then closed.
  using Script = std::function<void(StallingServer&, int fd)>;

  explicit StallingServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~StallingServer() {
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
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Called by the scripts.
  void note_stalled() { bump(stalled_); }
  void note_cancel_request() { bump(cancel_requests_); }
  // Blocks until the peer ends the connection; counts it.
  void wait_for_peer_end(int fd) {
    char sink[256];
    while (true) {
      const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
    }
    if (!stopping_) bump(stalled_ended_);
  }

  int stalled() const { return stalled_.load(); }
  int stalled_ended() const { return stalled_ended_.load(); }
  int cancel_requests() const { return cancel_requests_.load(); }
  // Waits, at most `limit`, for counter() to reach n.
  bool wait_until(const std::atomic<int>& counter, int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return counter.load() >= n; });
  }
  const std::atomic<int>& stalled_counter() const { return stalled_; }
  const std::atomic<int>& stalled_ended_counter() const { return stalled_ended_; }

 private:
  void bump(std::atomic<int>& counter) {
    std::lock_guard lock(mutex_);
    ++counter;
    changed_.notify_all();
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
      sessions_.emplace_back([this, fd] {
        script_(*this, fd);
        {
          std::lock_guard inner(mutex_);
          std::erase(open_, fd);
        }
        ::close(fd);
      });
    }
  }

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> open_;
  std::vector<std::thread> sessions_;
  std::atomic<int> stalled_{0}, stalled_ended_{0}, cancel_requests_{0};
};

// ---- PostgreSQL ----

inline std::string pg_message(char type, const std::string& body) {
  std::string out(1, type);
  const std::uint32_t len = static_cast<std::uint32_t>(body.size() + 4);
  for (int b = 3; b >= 0; --b) out.push_back(static_cast<char>(len >> (8 * b)));
  return out + body;
}

inline std::string be32(std::uint32_t v) {
  std::string out;
  for (int b = 3; b >= 0; --b) out.push_back(static_cast<char>(v >> (8 * b)));
  return out;
}

// Start-up without authentication, then simple queries; a text holding
// `trigger` gets a row description and half a data row. A cancel request is
// read and ignored.
inline void postgres_session(StallingServer& server, int fd, std::string_view trigger) {
  for (;;) {
    std::uint8_t head[8];
    if (!StallingServer::read_exact(fd, head, 8)) return;
    const std::uint32_t len = (std::uint32_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    const std::uint32_t code = (std::uint32_t{head[4]} << 24) | (head[5] << 16) | (head[6] << 8) | head[7];
    if (code == 80877103) {  // SSLRequest
      StallingServer::write_all(fd, "N");
      continue;
    }
    std::string rest(len - 8, '\0');
    if (!StallingServer::read_exact(fd, rest.data(), rest.size())) return;
    if (code == 80877102) {  // CancelRequest: heard, and ignored
      server.note_cancel_request();
      server.wait_for_peer_end(fd);
      return;
    }
    break;
  }
  std::string hello = pg_message('R', be32(0));
  for (const auto& [k, v] : {std::pair<std::string, std::string>{"server_version", "15.0"},
                             {"client_encoding", "UTF8"}, {"standard_conforming_strings", "on"},
                             {"integer_datetimes", "on"}, {"DateStyle", "ISO, MDY"}})
    hello += pg_message('S', k + '\0' + v + '\0');
  hello += pg_message('K', be32(4242) + be32(77));
  hello += pg_message('Z', "I");
  StallingServer::write_all(fd, hello);
  for (;;) {
    std::uint8_t head[5];
    if (!StallingServer::read_exact(fd, head, 5)) return;
    const std::uint32_t len = (std::uint32_t{head[1]} << 24) | (head[2] << 16) | (head[3] << 8) | head[4];
    std::string body(len - 4, '\0');
    if (!StallingServer::read_exact(fd, body.data(), body.size())) return;
    if (head[0] == 'X') return;
    if (head[0] != 'Q') continue;
    if (body.find(trigger) == std::string::npos) {
      StallingServer::write_all(fd, pg_message('I', "") + pg_message('Z', "I"));
      continue;
    }
    // One text column, then a DataRow that promises 100 bytes and brings 6.
    std::string description = std::string("\0\1", 2) + "x" + '\0' + be32(0) + std::string("\0\0", 2) + be32(25) +
                              std::string("\xff\xff", 2) + be32(0xffffffff) + std::string("\0\0", 2);
    std::string partial = pg_message('T', description);
    partial += std::string("D") + be32(100) + std::string("\0\1", 2);
    StallingServer::write_all(fd, partial);
    server.note_stalled();
    server.wait_for_peer_end(fd);
    return;
  }
}

inline void postgres_script(StallingServer& server, int fd) { postgres_session(server, fd, "stall"); }

// ---- MySQL / MariaDB ----

inline std::string my_packet(std::uint8_t seq, const std::string& payload) {
  std::string out;
  const auto n = static_cast<std::uint32_t>(payload.size());
  out.push_back(static_cast<char>(n));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(seq));
  return out + payload;
}

inline bool my_read_packet(int fd, std::uint8_t& seq, std::string& payload) {
  std::uint8_t head[4];
  if (!StallingServer::read_exact(fd, head, 4)) return false;
  const std::size_t n = head[0] | (head[1] << 8) | (head[2] << 16);
  seq = head[3];
  payload.assign(n, '\0');
  return StallingServer::read_exact(fd, payload.data(), n);
}

inline std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
inline std::string lenenc(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// The protocol-10 greeting with native password authentication, any answer
// accepted; every statement is OK but "stall", which gets its column and
// then half a row (so does a text holding `trigger`). A KILL from another
// connection is answered OK and ignored.
inline void mysql_session(StallingServer& server, int fd, std::string_view trigger) {
  const std::uint32_t caps = 0x00000001 | 0x00000004 | 0x00000008 | 0x00000200 | 0x00002000 | 0x00008000 |
                             0x00010000 | 0x00020000 | 0x00080000;
  std::string greeting;
  greeting.push_back(10);
  greeting += std::string("5.5.5-10.11.0-stalling") + '\0';
  greeting += le32(7);
  greeting += std::string("abcdefgh") + '\0';
  greeting += le16(static_cast<std::uint16_t>(caps));
  greeting.push_back(0x21);  // utf8_general_ci
  greeting += le16(2);       // autocommit
  greeting += le16(static_cast<std::uint16_t>(caps >> 16));
  greeting.push_back(21);
  greeting += std::string(10, '\0');
  greeting += std::string("ijklmnopqrst") + '\0';
  greeting += std::string("mysql_native_password") + '\0';
  StallingServer::write_all(fd, my_packet(0, greeting));
  std::uint8_t seq = 0;
  std::string payload;
  if (!my_read_packet(fd, seq, payload)) return;
  const std::string ok = std::string("\0\0\0", 3) + le16(2) + le16(0);
  StallingServer::write_all(fd, my_packet(static_cast<std::uint8_t>(seq + 1), ok));
  for (;;) {
    if (!my_read_packet(fd, seq, payload) || payload.empty()) return;
    if (payload[0] == 0x01) return;  // COM_QUIT
    if (payload[0] != 0x03 || payload.find(trigger) == std::string::npos) {
      StallingServer::write_all(fd, my_packet(1, ok));
      continue;
    }
    std::string column = lenenc("def") + lenenc("") + lenenc("") + lenenc("") + lenenc("x") + lenenc("");
    column.push_back(0x0c);
    column += le16(0x21) + le32(255);
    column.push_back(static_cast<char>(0xfd));  // VAR_STRING
    column += le16(0);
    column.push_back(0);
    column += le16(0);
    const std::string eof = std::string("\xfe\0\0", 3) + le16(2);
    std::string partial = my_packet(1, std::string(1, '\1')) + my_packet(2, column) + my_packet(3, eof);
    // A row packet that promises 100 bytes and brings 3.
    partial += std::string("\x64\0\0\x04", 4) + std::string("\x62xy", 3);
    StallingServer::write_all(fd, partial);
    server.note_stalled();
    server.wait_for_peer_end(fd);
    return;
  }
}

inline void mysql_script(StallingServer& server, int fd) { mysql_session(server, fd, "stall"); }

// Accepts and says nothing: a server that never begins its start-up.
inline void silent_script(StallingServer& server, int fd) { server.wait_for_peer_end(fd); }

}  // namespace velmorine::app_database_test
