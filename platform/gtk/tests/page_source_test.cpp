// Where the pages come from: the start-up option, which origin counts as the
// pages', and the development server's owner check.
#include <platform_gtk/page_source.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velmorine::platform_gtk {
namespace {

std::vector<std::string> taken(std::vector<std::string> args, std::string_view flag, bool& found) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  found = take_flag(argc, argv.data(), flag);
  EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
  return {argv.begin(), argv.begin() + argc};
}

TEST(PageSource, TheOptionIsTakenOffAndTheFilesKeepTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    bool found;
    std::vector<std::string> left;
  } cases[] = {
      {{"velmorine"}, false, {"velmorine"}},
      {{"velmorine", "--dev-server"}, true, {"velmorine"}},
      {{"velmorine", "a.db", "--dev-server", "b.db"}, true, {"velmorine", "a.db", "b.db"}},
      {{"velmorine", "--automation", "--dev-server"}, true, {"velmorine", "--automation"}},
      {{"velmorine", "--dev-server=1", "--dev"}, false, {"velmorine", "--dev-server=1", "--dev"}},
  };
  for (const auto& c : cases) {
    bool found = false;
    EXPECT_EQ(taken(c.args, kDevServerOption, found), c.left) << c.args.size();
    EXPECT_EQ(found, c.found) << c.args.size();
  }
}

TEST(PageSource, WindowsLoadTheirPageFromTheirSource) {
  EXPECT_EQ(page_uri(PageSource::Embedded, "connections.html"), "app://localhost/connections.html");
  EXPECT_EQ(page_uri(PageSource::DevServer, "database.html"), "http://127.0.0.1:5173/database.html");
}

// The development server's origin is the pages' only while they come from it,
// and nothing that merely starts like it is.
TEST(PageSource, OnlyThePagesOriginIsThePages) {
  struct Case {
    PageSource source;
    const char* uri;
    bool page;
  } navigations[] = {
      {PageSource::Embedded, "app://localhost/connections.html", true},
      {PageSource::Embedded, "http://127.0.0.1:5173/connections.html", false},
      {PageSource::DevServer, "http://127.0.0.1:5173/settings.html", true},
      {PageSource::DevServer, "app://localhost/settings.html", false},
      {PageSource::DevServer, "http://127.0.0.1:51730/settings.html", false},
      {PageSource::DevServer, "http://127.0.0.1:5173.example.com/", false},
      {PageSource::DevServer, "http://127.0.0.1:5173@example.com/", false},
      {PageSource::DevServer, "http://localhost:5173/settings.html", false},
  };
  for (const auto& c : navigations) EXPECT_EQ(is_page_uri(c.source, c.uri), c.page) << c.uri;

  struct Request {
    PageSource source;
    std::optional<std::string_view> origin;
    bool accepted;
  } requests[] = {
      {PageSource::Embedded, std::nullopt, true},
      {PageSource::Embedded, "app://localhost", true},
      {PageSource::Embedded, "http://127.0.0.1:5173", false},
      {PageSource::DevServer, "http://127.0.0.1:5173", true},
      {PageSource::DevServer, std::nullopt, true},
      {PageSource::DevServer, "http://localhost:5173", false},
      {PageSource::DevServer, "http://127.0.0.1:5174", false},
      {PageSource::DevServer, "https://127.0.0.1:5173", false},
      {PageSource::DevServer, "null", false},
      {PageSource::DevServer, "", false},
  };
  for (const auto& r : requests)
    EXPECT_EQ(is_page_request_origin(r.source, r.origin), r.accepted) << (r.origin ? *r.origin : "(none)");
}

// A loopback socket bound to a port the kernel picks; listening when asked.
struct Socket {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unsigned short port = 0;
  explicit Socket(bool listening) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) return;
    if (listening && ::listen(fd, 4) != 0) return;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Socket() { ::close(fd); }
};

TEST(PageSource, ADevelopmentServerOfThisUserIsAccepted) {
  Socket server(true);
  ASSERT_GT(server.port, 0);
  EXPECT_EQ(dev_server_refusal(server.port), std::nullopt);
}

TEST(PageSource, NoDevelopmentServerIsRefusedWithHowToStartIt) {
  Socket bound(false);  // held, so no one listens there during the test
  ASSERT_GT(bound.port, 0);
  auto refusal = dev_server_refusal(bound.port);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "no development server listens on 127.0.0.1:" + std::to_string(bound.port) +
                          "; start it with `npm run dev` in web/");
}

TEST(PageSource, AnotherUsersDevelopmentServerIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user's server: listens, says where, and waits to be ended.
    ::close(ready[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    Socket server(true);
    if (server.port == 0) ::_exit(3);
    if (::write(ready[1], &server.port, sizeof server.port) != sizeof server.port) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  unsigned short port = 0;
  ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(ready[0]);
  auto refusal = dev_server_refusal(port);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "the development server on 127.0.0.1:" + std::to_string(port) +
                          " belongs to user 65534, not to user 0 who started this application; "
                          "its pages are not loaded");
}

}  // namespace
}  // namespace velmorine::platform_gtk
