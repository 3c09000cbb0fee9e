#include <platform_gtk/page_source.hpp>

#include <net/loopback_peer.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace velmorine::platform_gtk {

std::string_view page_origin(PageSource source) {
  return source == PageSource::DevServer ? kDevServerOrigin : kAppOrigin;
}

std::string page_uri(PageSource source, std::string_view page) {
  std::string uri(page_origin(source));
  uri += '/';
  uri += page;
  return uri;
}

bool is_page_uri(PageSource source, std::string_view uri) {
  const std::string root = page_uri(source, "");
  return uri.substr(0, root.size()) == root;
}

bool is_page_request_origin(PageSource source, std::optional<std::string_view> origin) {
  if (!origin || *origin == kAppOrigin) return true;
  return source == PageSource::DevServer && *origin == kDevServerOrigin;
}

namespace {

std::string server_name(unsigned short port) { return "the development server on 127.0.0.1:" + std::to_string(port); }

// A connected socket to 127.0.0.1:`port`, or -1 with errno set. Loopback
// answers at once unless the listener's queue is full; the wait is short
// because it runs on the window system's thread.
int connect_loopback(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = ETIMEDOUT;
    socklen_t len = sizeof error;
    if (::poll(&p, 1, 2000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
      return fd;
    errno = error;
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return -1;
}

}  // namespace

// The listener's owner is read off the connection it takes: the kernel gives
// the server's end of a new connection the listener's owner, and lists it.
std::optional<std::string> dev_server_refusal(unsigned short port) {
  const int fd = connect_loopback(port);
  if (fd < 0) {
    if (errno == ECONNREFUSED) return "no development server listens on 127.0.0.1:" + std::to_string(port) +
                                      "; start it with `npm run dev` in web/";
    return server_name(port) + " cannot be reached: " + std::strerror(errno);
  }
  asio::ip::tcp::endpoint local;
  socklen_t local_len = static_cast<socklen_t>(local.capacity());
  std::optional<uid_t> owner;
  if (::getsockname(fd, local.data(), &local_len) == 0) {
    local.resize(local_len);
    const asio::ip::tcp::endpoint server(asio::ip::address_v4::loopback(), port);
    // The server's end may still be on its way through the loopback device.
    for (int attempt = 0; attempt < 5 && !owner; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      owner = net::loopback_peer_uid(local, server);
    }
  }
  ::close(fd);
  if (!owner) return "the owner of " + server_name(port) + " cannot be found; its pages are not loaded";
  if (*owner != ::getuid())
    return server_name(port) + " belongs to user " + std::to_string(*owner) + ", not to user " +
           std::to_string(::getuid()) + " who started this application; its pages are not loaded";
  return std::nullopt;
}

bool take_flag(int& argc, char** argv, std::string_view flag) {
  if (argc < 1) return false;
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == flag) found = true;
    else argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  argc = kept;
  return found;
}

}  // namespace velmorine::platform_gtk
