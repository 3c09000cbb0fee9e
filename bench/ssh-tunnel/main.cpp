// Bulk download through our tunnel (open_tunnel_stream, key login) against a
// plain TCP read through `ssh -L` to the same server and target. Prints the
// median throughput of each and the ratio ours / ssh -L (goal: >= 0.9).
//
// Both sides are timed from an open SSH session to the last byte: `ssh -L`
// logs in once before its runs, so our runs time the transfer after
// open_tunnel_stream (its login time is printed beside). The runs alternate,
// ours then theirs, so a change in the machine's load falls on both.
#include <proxy/host_keys.hpp>
#include <proxy/tunnel.hpp>
#include <runtime/runtime.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <bench_report/report.hpp>

using namespace velmorine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBytes = 256u << 20;
constexpr int kRuns = 5;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int listen_loopback(std::uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 16);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Sends kBytes to every connection it accepts, then closes it.
void source_server(int listener) {
  std::vector<char> block(1 << 16, 'x');
  for (;;) {
    int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return;
    std::thread([c, &block] {
      std::size_t sent = 0;
      while (sent < kBytes) {
        ssize_t n = ::send(c, block.data(), std::min(block.size(), kBytes - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(c);
    }).detach();
  }
}

awaitable<std::size_t> drain(net::Stream* s) {
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0;
  for (;;) {
    auto n = co_await s->read_some(asio::buffer(buffer));
    if (!n) break;
    total += *n;
  }
  co_return total;
}

struct Timed {
  std::size_t bytes = 0;
  double open_seconds = 0;
  double transfer_seconds = 0;
};

awaitable<Timed> ours_once(connection_config::SshProxyConfig ssh, std::uint16_t target) {
  Timed t;
  auto t0 = Clock::now();
  auto stream = co_await proxy::open_tunnel_stream(std::move(ssh), "127.0.0.1", target);
  if (!stream) {
    std::fprintf(stderr, "tunnel: %s\n", stream.error().message().c_str());
    co_return t;
  }
  auto t1 = Clock::now();
  t.bytes = co_await drain(&*stream);
  t.open_seconds = std::chrono::duration<double>(t1 - t0).count();
  t.transfer_seconds = std::chrono::duration<double>(Clock::now() - t1).count();
  co_return t;
}

template <class T>
T run(runtime::Runtime& rt, awaitable<T> body) {
  std::promise<T> done;
  auto store = [](awaitable<T> b, std::promise<T>* p) -> awaitable<void> { p->set_value(co_await std::move(b)); };
  asio::co_spawn(rt.executor(), store(std::move(body), &done), asio::detached);
  return done.get_future().get();
}

std::size_t plain_download(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total;
}

// CPU seconds a process has used so far (user and system, all its threads).
double cpu_seconds(pid_t pid) {
  std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  auto end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (env("VELMORINE_SSH_PORT").empty()) {
    std::fprintf(stderr, "start the peers first (tests/peers/openssh.sh)\n");
    return 2;
  }
  const std::string keys = env("VELMORINE_SSH_KEYS");
  std::uint16_t target = 0;
  int listener = listen_loopback(&target);
  std::thread(source_server, listener).detach();

  connection_config::SshProxyConfig ssh;
  ssh.host = "127.0.0.1";
  ssh.port = static_cast<std::uint16_t>(std::stoi(env("VELMORINE_SSH_PORT")));
  ssh.user = env("VELMORINE_SSH_USER");
  ssh.auth = connection_config::SshKeyAuth{file_text(keys + "/ed25519"), std::nullopt};

  std::uint16_t local = 0;
  int probe = listen_loopback(&local);
  ::close(probe);
  std::string forward = std::to_string(local) + ":127.0.0.1:" + std::to_string(target);
  pid_t child = fork();
  if (child == 0) {
    execlp("ssh", "ssh", "-N", "-q", "-L", forward.c_str(), "-i", (keys + "/ed25519").c_str(), "-o",
           "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
           "ExitOnForwardFailure=yes", "-o", "BatchMode=yes", "-p", env("VELMORINE_SSH_PORT").c_str(),
           (env("VELMORINE_SSH_USER") + "@127.0.0.1").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto stop_ssh = [child] {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  };
  // wait for the forward to listen (a probe connection reads the whole source, so
  // only check that it accepts)
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(local);
    up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!up) return stop_ssh(), std::fprintf(stderr, "ssh -L did not come up\n"), 1;

  runtime::Runtime rt(2, 1);
  // CPU per run on the client side, this process (the source's sending, our
  // tunnel or the plain reader) plus the ssh client: less at the mercy of
  // other load on the machine than the rates.
  std::vector<double> ours, theirs, opens, ours_cpu, theirs_cpu;
  const pid_t self = getpid();
  for (int i = 0; i < kRuns; ++i) {
    double c0 = cpu_seconds(self);
    Timed t = run(rt, ours_once(ssh, target));
    ours_cpu.push_back(cpu_seconds(self) - c0);
    if (t.bytes != kBytes) return stop_ssh(), std::fprintf(stderr, "ours: %zu bytes\n", t.bytes), 1;
    ours.push_back(kBytes / t.transfer_seconds / 1e6);
    opens.push_back(t.open_seconds * 1e3);

    c0 = cpu_seconds(self) + cpu_seconds(child);
    auto t0 = Clock::now();
    std::size_t got = plain_download(local);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    theirs_cpu.push_back(cpu_seconds(self) + cpu_seconds(child) - c0);
    if (got != kBytes) return stop_ssh(), std::fprintf(stderr, "ssh -L: %zu bytes\n", got), 1;
    theirs.push_back(kBytes / s / 1e6);
  }
  stop_ssh();
  double a = median(ours), b = median(theirs);
  std::printf("download %zu MiB: ours %.0f MB/s, ssh -L %.0f MB/s, ratio ours / ssh -L = %.2f (goal >= 0.9)\n",
              kBytes >> 20, a, b, a / b);
  std::printf("runs (MB/s):");
  for (int i = 0; i < kRuns; ++i) std::printf(" %.0f/%.0f", ours[i], theirs[i]);
  std::printf("; client CPU per run: ours %.2f s, ssh -L %.2f s; our login and channel open: median %.0f ms\n",
              median(ours_cpu), median(theirs_cpu), median(opens));
  velmorine::bench::report("download_vs_ssh_L", a / b, velmorine::bench::Goal::AtLeast, 0.9);
  return 0;
}
