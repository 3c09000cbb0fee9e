/*
 * Makes one process per instance key the primary and passes the arguments and working directory of
 * later launches to it. The winner of a non-blocking file lock binds a Unix socket and serves it
 * on a thread; a loser connects to that socket instead. On the wire a message is a 4-byte length
 * and the encoded hand-over, answered with one byte of value 1. The lock decides who is primary,
 * never the presence of the socket file.
 */
#include <app/single_instance.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmorine::app {
namespace {

// 1 MiB. The listener checks the announced length against it before allocating; a longer message
// gets no receipt, so the sender reports failure.
constexpr std::uint32_t kMaxMessage = 1 << 20;

// Lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00. get_u32 reverses it.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Reads errno at the time of the call, so callers that close a descriptor first save errno and put
// it back.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would
    // end the process. A short count is normal, hence the loop.
    auto w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool read_all(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return false;  // a silent peer cannot stall the listener
    auto r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    // Zero means the peer closed before all n bytes came, which counts as failure.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

sockaddr_un address_of(const std::filesystem::path& path, bool& fits) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  auto s = path.string();
  // Strictly less, because the terminating zero is copied as well.
  fits = s.size() < sizeof(addr.sun_path);
  if (fits) std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// Sends the hand-over to the running instance and waits for its receipt.
Result<void, std::string> hand_over(const std::filesystem::path& socket_path, const HandOver& mine) {
  bool fits;
  auto addr = address_of(socket_path, fits);
  if (!fits) return fail(std::string("socket path too long"));
  auto bytes = encode_hand_over(mine);
  std::vector<std::uint8_t> framed;
  put_u32(framed, static_cast<std::uint32_t>(bytes.size()));
  framed.insert(framed.end(), bytes.begin(), bytes.end());
  // The running instance holds the lock before it binds; give it a moment.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Each attempt takes a new socket, since the state of one after a failed connect is
    // unspecified.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text("socket"));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::uint8_t ack = 0;
      bool ok = write_all(fd, framed.data(), framed.size()) && read_all(fd, &ack, 1) && ack == 1;
      ::close(fd);
      if (ok) return {};
      return fail(std::string("the running instance did not take the hand-over"));
    }
    int err = errno;
    ::close(fd);
    // Any connect error is retried every 50 ms until the deadline, then the last one is reported.
    if (std::chrono::steady_clock::now() > deadline) {
      errno = err;
      return fail(errno_text("connect"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

// The working directory travels as string 0, so the count is one more than the arguments.
// Directory "/a" with the argument "x" gives count 2, length 2, "/a", length 1, "x": 4+4+2+4+1 =
// 15 bytes.
std::vector<std::uint8_t> encode_hand_over(const HandOver& m) {
  std::vector<std::uint8_t> out;
  put_u32(out, static_cast<std::uint32_t>(m.args.size() + 1));
  auto put = [&](const std::string& s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  };
  put(m.working_dir);
  for (const auto& a : m.args) put(a);
  return out;
}

std::optional<HandOver> decode_hand_over(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  std::uint32_t count = get_u32(bytes.data());
  std::size_t at = 4;
  // A valid message has at least one string, and each needs four bytes of length, so a count above
  // the byte total cannot be true.
  if (count == 0 || count > bytes.size()) return std::nullopt;
  HandOver m;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never exceeds the size, so this subtraction cannot wrap; a sum of at and an untrusted
    // length is avoided.
    if (bytes.size() - at < 4) return std::nullopt;
    std::uint32_t n = get_u32(&bytes[at]);
    at += 4;
    if (bytes.size() - at < n) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(&bytes[at]), n);
    at += n;
    if (i == 0) m.working_dir = std::move(s);
    else m.args.push_back(std::move(s));
  }
  // Leftover bytes make the whole message invalid.
  if (at != bytes.size()) return std::nullopt;
  return m;
}

// Launches with the same data directory must get the same key. The path is made absolute and
// normalised as text, so /a/./b and /a/b agree, but symbolic links are not resolved.
std::string instance_key_for(const std::filesystem::path& data_dir) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(data_dir, ec).lexically_normal().string();
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : abs) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "velmorine-%016llx", static_cast<unsigned long long>(h));
  return buf;
}

Result<std::filesystem::path, std::string> SingleInstance::runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && *xdg == '/') {
    struct stat st {};
    if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return std::filesystem::path(xdg);
  }
  std::filesystem::path dir = "/tmp/velmorine-" + std::to_string(::getuid());
  // An existing directory is normal after an earlier launch; the checks below decide whether it is
  // accepted.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("mkdir"));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(errno_text("lstat"));
  // Someone else's directory (or a link to one) would let them intercept the
  // hand-over; refuse it.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return fail(dir.string() + " is not a private directory of this user");
  return dir;
}

Result<std::unique_ptr<SingleInstance>, std::string> SingleInstance::acquire(const std::filesystem::path& dir,
                                                                             const std::string& instance_key,
                                                                             const HandOver& mine, Outcome& outcome) {
  auto lock_path = dir / (instance_key + ".lock");
  auto socket_path = dir / (instance_key + ".sock");
  // The file stays on disk at exit: removing it would let one launch lock a new file while another
  // still holds the old one. O_CLOEXEC matters because a child inheriting the descriptor would
  // keep the lock held.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail(errno_text("open lock"));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lock_fd);
    if (err != EWOULDBLOCK) {
      errno = err;
      return fail(errno_text("flock"));
    }
    auto sent = hand_over(socket_path, mine);
    if (!sent) return fail(sent.error());
    outcome = Outcome::HandedOver;
    // Success with a null pointer: the outcome tells the caller that the other process took over.
    return std::unique_ptr<SingleInstance>();
  }
  // From here self owns the lock, so each failure return below releases it through the destructor.
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->lock_fd_ = lock_fd;
  self->socket_path_ = socket_path;
  ::unlink(socket_path.c_str());  // a stale socket of a crashed instance; we hold the lock
  bool fits;
  auto addr = address_of(socket_path, fits);
  if (!fits) return fail(std::string("socket path too long"));
  self->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (self->listen_fd_ < 0) return fail(errno_text("socket"));
  // Creates the socket file without access for group and others. The mask belongs to the whole
  // process, so it is restored at once.
  mode_t old = ::umask(077);
  int bound = ::bind(self->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0) return fail(errno_text("bind"));
  if (::listen(self->listen_fd_, 8) != 0) return fail(errno_text("listen"));
  if (::pipe2(self->wake_fds_, O_CLOEXEC) != 0) return fail(errno_text("pipe"));
  outcome = Outcome::Primary;
  return self;
}

// Serves one connection at a time and runs on_message on this thread. The thread uses this
// object's descriptors, so the destructor joins it before closing them.
void SingleInstance::listen(Listener on_message) {
  thread_ = std::thread([this, on_message = std::move(on_message)] {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ucred cred{};
      socklen_t len = sizeof cred;
      // The kernel supplies the peer's user id. Another user's connection is closed unread and
      // without a receipt.
      bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      std::optional<HandOver> message;
      if (same_user) {
        std::uint8_t head[4];
        if (read_all(fd, head, 4)) {
          std::uint32_t n = get_u32(head);
          if (n <= kMaxMessage) {
            std::vector<std::uint8_t> body(n);
            if (read_all(fd, body.data(), n)) message = decode_hand_over(body);
          }
        }
      }
      if (message) {
        // Sent before on_message runs, so the other launch waits for decoding only, not for the
        // handler.
        std::uint8_t ack = 1;
        write_all(fd, &ack, 1);
      }
      ::close(fd);
      if (message) on_message(std::move(*message));
    }
  });
}

// The order matters. The byte in the pipe wakes the poll, and the thread is joined before its
// descriptors close. The lock goes last: released earlier, a new launch could bind its own socket
// and have it unlinked here.
SingleInstance::~SingleInstance() {
  if (wake_fds_[1] >= 0) {
    std::uint8_t b = 0;
    (void)!::write(wake_fds_[1], &b, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  for (int fd : wake_fds_)
    if (fd >= 0) ::close(fd);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace velmorine::app
