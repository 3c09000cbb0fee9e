/*
 * Accepts loopback connections on one thread and gives each its own handler, which parses
 * requests, takes the next scripted reply and writes it, then waits for another request on the
 * same connection. Handlers share the script position and the request record under one mutex, so
 * replies go out in the order requests arrive across all connections. The condition variable wakes
 * tests that wait for requests or abandoned holds. The destructor stops the acceptor, then wakes
 * and joins the handlers.
 */
#include <test_support/scripted_http.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/trim.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace velmorine::test_support {

namespace {

bool same_name(std::string_view a, std::string_view b) { return runtime::ascii_iequals(a, b); }

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

}  // namespace

// Values come back as sent, less leading spaces and tabs. An empty value looks like an absent
// header here; has_header tells them apart.
std::string SeenRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return v;
  return {};
}

bool SeenRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); });
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedReply> script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // No port is set, so the system assigns one, and base() and the placeholders rely on the number
  // read back below.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 64);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // Set before any socket is shut down, so that a handler holding a request sees it at its next
  // poll and leaves.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Ends a recv that a handler is blocked in. The lock is released before the joins because each
    // handler needs it in drop to finish.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : handlers_) t.join();
}

std::vector<SeenRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

bool ScriptedHttpServer::wait_requests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested under the mutex before waiting, so requests that arrived earlier count
  // and a notification cannot slip by. The result is false when the limit passes first.
  return changed_.wait_for(lock, limit, [&] { return seen_.size() >= n; });
}

bool ScriptedHttpServer::wait_abandoned(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return abandoned_.load() >= n; });
}

std::size_t ScriptedHttpServer::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void ScriptedHttpServer::accept_loop() {
  for (;;) {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    if (stopping_) {
      ::close(fd);
      return;
    }
    std::lock_guard lock(mutex_);
    ++accepted_;
    connections_.push_back(fd);
    handlers_.emplace_back([this, fd] { serve(fd); });
  }
}

void ScriptedHttpServer::drop(int fd) {
  std::lock_guard lock(mutex_);
  // Erasing and closing under one lock means the destructor never shuts down a number the system
  // has already given to something else.
  std::erase(connections_, fd);
  ::close(fd);
}

std::string ScriptedHttpServer::expand(std::string text) const {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{base}", base()}, {"{port}", std::to_string(port_)}})
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      // Continues after the inserted value, so the inserted text is not searched again for the
      // same key.
      at += value.size();
    }
  return text;
}

// Recording the request and taking its reply happen under one lock, so the nth recorded request is
// the one that got the nth reply.
ScriptedReply ScriptedHttpServer::next_reply(SeenRequest request) {
  std::lock_guard lock(mutex_);
  seen_.push_back(std::move(request));
  changed_.notify_all();
  if (next_ < script_.size()) {
    ScriptedReply& reply = script_[next_++];
    // Runs with the mutex held, so the callback must not call requests(), accepted() or the wait
    // functions, which lock it too. A respond set on the returned reply is not called, but its
    // hold is honoured.
    if (reply.respond) return reply.respond(seen_.back());
    return reply;
  }
  return ScriptedReply{.status = 500, .body = "script exhausted"};
}

void ScriptedHttpServer::serve(int fd) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      auto n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return drop(fd);
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    SeenRequest request;
    const std::string head = buffer.substr(0, end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    request.method = first.substr(0, first.find(' '));
    // For "GET /v1/info HTTP/1.1" the first space is at 3, so the target starts at 4 and runs 8
    // characters to the space at 12.
    const auto target_at = first.find(' ') + 1;
    request.target = first.substr(target_at, first.find(' ', target_at) - target_at);
    std::size_t length = 0;
    while (line_end != std::string::npos) {
      const auto from = line_end + 2;
      line_end = head.find("\r\n", from);
      // The head was cut before the blank line, so its last header has no line break after it:
      // line_end is npos, the rest is taken, and the loop ends.
      const std::string line = head.substr(from, line_end == std::string::npos ? std::string::npos : line_end - from);
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value(runtime::trim_start(std::string_view(line).substr(colon + 1), runtime::kSpaceTab));
      request.headers.emplace_back(line.substr(0, colon), value);
      if (same_name(line.substr(0, colon), "Content-Length")) length = std::stoul(value);
    }
    // The 4 is the blank line's "\r\n\r\n". Part of the body may have come with the head, so only
    // the shortfall is read.
    while (buffer.size() < end + 4 + length) {
      auto n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return drop(fd);
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = buffer.substr(end + 4, length);
    // Bytes past the body belong to the next request on this connection and stay in the buffer.
    buffer.erase(0, end + 4 + length);

    ScriptedReply reply = next_reply(std::move(request));
    if (reply.hold) {
      // Until the client closes its side (or the server stops).
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms timeout lets a held request notice stopping_ even when the client stays
        // silent. Bytes the client sends meanwhile are read and discarded.
        int ready = ::poll(&p, 1, 100);
        if (stopping_) return drop(fd);
        if (ready > 0 && ::recv(fd, chunk, sizeof chunk, 0) <= 0) {
          {
            std::lock_guard lock(mutex_);
            // Changed under the mutex although it is atomic, so wait_abandoned cannot miss the
            // change between its test and its sleep.
            ++abandoned_;
            changed_.notify_all();
          }
          return drop(fd);
        }
      }
    }
    // Expanded before the head is built, because Content-Length must count the replaced text, not
    // the placeholders.
    std::string body = expand(reply.body);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    bool typed = false;
    for (const auto& [k, v] : reply.headers) {
      typed = typed || same_name(k, "Content-Type");
      out += k + ": " + expand(v) + "\r\n";
    }
    if (!typed) out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) return drop(fd);
  }
}

}  // namespace velmorine::test_support
