// Bulk download through our tunnel, both ways engines use it (the tunnelled
// stream of open_tunnel_stream, and a plain TCP read through the local port of
// bind_tunnel_listener), against a plain TCP read through `ssh -L` to the same
// server and target. Prints the median throughput of each and the ratios to
// ssh -L (goal: >= 0.9).
//
// Every download is timed from its first byte to its last: `ssh -L` logs in
// once before its runs, while each of our connections logs in on its own, so
// our login time is left out and printed beside. The runs alternate so a
// change in the machine's load falls on all three.
#include <proxy/host_keys.hpp>
#include <proxy/listener.hpp>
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

struct Timed {
  std::size_t bytes = 0;
  double open_seconds = 0;      // from the start to the first byte
  double transfer_seconds = 0;  // from the first byte to the last
};

awaitable<Timed> ours_once(connection_config::SshProxyConfig ssh, std::uint16_t target) {
  Timed t;
  auto t0 = Clock::now();
  auto stream = co_await proxy::open_tunnel_stream(std::move(ssh), "127.0.0.1", target);
  if (!stream) {
    std::fprintf(stderr, "tunnel: %s\n", stream.error().message().c_str());
    co_return t;
  }
  std::vector<char> buffer(1 << 16);
  Clock::time_point first;
  for (;;) {
    auto n = co_await stream->read_some(asio::buffer(buffer));
    if (!n) break;
    if (t.bytes == 0) first = Clock::now();
    t.bytes += *n;
  }
  t.open_seconds = std::chrono::duration<double>(first - t0).count();
  t.transfer_seconds = std::chrono::duration<double>(Clock::now() - first).count();
  co_return t;
}

template <class T>
T run(runtime::Runtime& rt, awaitable<T> body) {
  std::promise<T> done;
  auto store = [](awaitable<T> b, std::promise<T>* p) -> awaitable<void> { p->set_value(co_await std::move(b)); };
  asio::co_spawn(rt.executor(), store(std::move(body), &done), asio::detached);
  return done.get_future().get();
}

Timed plain_download(std::uint16_t port) {
  Timed t;
  auto t0 = Clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return t;
  }
  std::vector<char> buffer(1 << 16);
  Clock::time_point first;
  for (;;) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (t.bytes == 0) first = Clock::now();
    t.bytes += static_cast<std::size_t>(n);
  }
  ::close(fd);
  t.open_seconds = std::chrono::duration<double>(first - t0).count();
  t.transfer_seconds = std::chrono::duration<double>(Clock::now() - first).count();
  return t;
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
  proxy::TunnelTarget where;
  where.host = "127.0.0.1";
  where.ssh = ssh;
  where.port = target;
  auto bound = run(rt, proxy::bind_tunnel_listener(std::move(where)));
  if (!bound) return stop_ssh(), std::fprintf(stderr, "listener: %s\n", bound.error().message().c_str()), 1;
  const std::uint16_t ours_local = bound->first.port();

  // CPU per run on the client side, this process (the source's sending, our
  // tunnel, the plain reader) plus the ssh client: less at the mercy of other
  // load on the machine than the rates.
  std::vector<double> stream_rate, listener_rate, theirs_rate, opens, stream_cpu, listener_cpu, theirs_cpu;
  const pid_t self = getpid();
  auto rate = [](const Timed& t) { return t.bytes / t.transfer_seconds / 1e6; };
  for (int i = 0; i < kRuns; ++i) {
    double c0 = cpu_seconds(self);
    Timed t = run(rt, ours_once(ssh, target));
    stream_cpu.push_back(cpu_seconds(self) - c0);
    if (t.bytes != kBytes) return stop_ssh(), std::fprintf(stderr, "ours: %zu bytes\n", t.bytes), 1;
    stream_rate.push_back(rate(t));
    opens.push_back(t.open_seconds * 1e3);

    c0 = cpu_seconds(self);
    t = plain_download(ours_local);
    listener_cpu.push_back(cpu_seconds(self) - c0);
    if (t.bytes != kBytes) return stop_ssh(), std::fprintf(stderr, "our listener: %zu bytes\n", t.bytes), 1;
    listener_rate.push_back(rate(t));

    c0 = cpu_seconds(self) + cpu_seconds(child);
    t = plain_download(local);
    theirs_cpu.push_back(cpu_seconds(self) + cpu_seconds(child) - c0);
    if (t.bytes != kBytes) return stop_ssh(), std::fprintf(stderr, "ssh -L: %zu bytes\n", t.bytes), 1;
    theirs_rate.push_back(rate(t));
  }
  stop_ssh();
  bound->second.stop();
  double a = median(stream_rate), l = median(listener_rate), b = median(theirs_rate);
  std::printf("download %zu MiB: ours %.0f MB/s (stream), %.0f MB/s (local port), ssh -L %.0f MB/s; "
              "ratios to ssh -L %.2f and %.2f (goal >= 0.9)\n",
              kBytes >> 20, a, l, b, a / b, l / b);
  std::printf("runs (MB/s, stream/local port/ssh -L):");
  for (int i = 0; i < kRuns; ++i) std::printf(" %.0f/%.0f/%.0f", stream_rate[i], listener_rate[i], theirs_rate[i]);
  std::printf("\nclient CPU per run: ours %.2f s (stream), %.2f s (local port), ssh -L %.2f s; "
              "our login and channel open: median %.0f ms\n",
              median(stream_cpu), median(listener_cpu), median(theirs_cpu), median(opens));
  velmorine::bench::report("download_vs_ssh_L", a / b, velmorine::bench::Goal::AtLeast, 0.9);
  velmorine::bench::report("download_local_port_vs_ssh_L", l / b, velmorine::bench::Goal::AtLeast, 0.9);
  return 0;
}
