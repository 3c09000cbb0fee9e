// The HTTP client against a small HTTP/1.1 server on loopback.
#include <http/client.hpp>

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

using namespace velmorine;
using namespace std::chrono_literals;

namespace {

// Answers by path, on as many keep-alive connections as come:
//   /echo      200, body "<method> <body>", X-Seen: the request's X-Test header
//   /auth      200, body: the Authorization header
//   /missing   404, body "nope"
//   /denied    401
//   /failing   500
//   /cut       200, a body that ends early: the server hangs up after 2 of 100 bytes
//   /redirect  302 to /echo (with a header of its own that must not survive)
//   /slow      answers after two seconds
//   /big       200, a body of 4096 bytes
//   /twice     200, two X-Many headers
class LoopbackServer {
 public:
  // Listens on loopback before the constructor returns, so a test may connect at once: connections
  // wait in the backlog until the acceptor takes them.
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0 from the zero initialisation, so the system picks a free one; getsockname
    // reads it back below.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 64), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses listener_ as soon as it runs.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // The order matters. stopping_ is set first so that a connection accepted late is closed, then
  // the shutdown wakes the acceptor out of accept. Once that thread has ended no new connection or
  // handler can appear, and shutting down the open sockets wakes the handlers blocked in recv.
  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    {
      // The lock is released before the handlers are joined: each leaves through drop(), which
      // takes the same mutex, so joining under the lock would deadlock.
      std::lock_guard lock(mutex_);
      for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    // The acceptor has ended, so the handler list no longer changes.
    for (auto& t : handlers_) t.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Counts every connection ever served, not those open now, so a test can tell whether the client
  // reused one.
  int connections() const { return accepted_; }

 private:
  // Gives each connection a thread of its own, so a handler sleeping in /slow does not hold up the
  // others.
  void accept_loop() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      // This is also the normal way out, when the destructor shuts the listener down.
      if (fd < 0) return;
      if (stopping_) {
        ::close(fd);
        return;
      }
      ++accepted_;
      // The socket is listed before its handler starts, so drop() finds it there however soon the
      // handler ends.
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      handlers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Matches the name exactly as spelled, case included, and gives an empty string when it is
  // absent. The leading line break keeps a name from matching inside a longer one or in a value.
  static std::string header_value(const std::string& head, const std::string& name) {
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 4 covers the line break before the name and the colon and space after it.
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
  }

  // Closed under the lock, so the destructor never shuts down a number the
  // system has already handed to another socket.
  void drop(int fd) {
    std::lock_guard lock(mutex_);
    std::erase(connections_, fd);
    ::close(fd);
  }

  // Serves requests one after another until the peer closes or a call fails. The buffer outlives
  // each round because one recv may bring the end of one request together with the start of the
  // next.
  void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      std::size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return drop(fd);
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      // Keeps the line break after the last header, which header_value needs to find where that
      // value ends.
      const std::string head = buffer.substr(0, end + 2);
      // The leading zero turns a missing header into "0" instead of an empty string, on which
      // stoul would throw; "8" becomes "08", still 8 in base ten.
      const std::size_t length = std::stoul("0" + header_value(head, "Content-Length"));
      // The body starts 4 bytes after `end`, past the blank line, and may still be arriving.
      while (buffer.size() < end + 4 + length) {
        auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return drop(fd);
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      const std::string body = buffer.substr(end + 4, length);
      // Removes just this request, leaving any bytes of the next one in place.
      buffer.erase(0, end + 4 + length);
      const std::string method = head.substr(0, head.find(' '));
      const auto path_at = head.find(' ') + 1;
      const std::string path = head.substr(path_at, head.find(' ', path_at) - path_at);

      std::string status = "200 OK", extra, out;
      if (path == "/echo") {
        out = method + " " + body;
        extra = "X-Seen: " + header_value(head, "X-Test") + "\r\n";
      } else if (path == "/auth") {
        out = header_value(head, "Authorization");
      } else if (path == "/missing") {
        status = "404 Not Found", out = "nope";
      } else if (path == "/denied") {
        status = "401 Unauthorized";
      } else if (path == "/failing") {
        status = "500 Internal Server Error";
      } else if (path == "/cut") {
        // Announces 100 bytes but sends two, then closes only the sending side, so the client sees
        // the stream end in the middle of the body.
        const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab";
        ::send(fd, cut.data(), cut.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // Skips the common reply. The next recv waits for the client to close its side, and drop()
        // then closes the socket.
        continue;
      } else if (path == "/redirect") {
        status = "302 Found", extra = "Location: /echo\r\nX-Hop: 1\r\n";
      } else if (path == "/big") {
        out.assign(4096, 'x');
      } else if (path == "/twice") {
        // The two spellings differ in case so that the client has to treat them as one name.
        extra = "X-Many: 1\r\nx-many: 2\r\n";
      } else if (path == "/slow") {
        // The destructor joins this handler, so a test that abandons a /slow request still waits
        // out the rest of the two seconds at its end.
        std::this_thread::sleep_for(2s);
        out = "late";
      }
      // The exact Content-Length tells the client where the reply ends without a close, which is
      // what lets the connection be reused.
      std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\n" + extra +
                          "Content-Length: " + std::to_string(out.size()) + "\r\n\r\n" + out;
      // With MSG_NOSIGNAL a client that has gone away gives an error here rather than a SIGPIPE
      // that would end the test process.
      if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return drop(fd);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Written by the test's thread while the acceptor reads it, hence atomic; accepted_ is shared
  // the other way round.
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  // Guards connections_, and handlers_ for as long as the acceptor runs.
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> handlers_;
};

// Takes client and request by value so that the coroutine owns both: a spawned task may outlive
// the variables of the test that started it.
awaitable<Result<http::Response, http::HttpFailure>> send_on(http::Client client, http::Request request) {
  co_return co_await client.send(std::move(request));
}

// Members are destroyed in reverse order: the client goes first, then the server, which joins its
// threads, and the runtime last.
struct HttpClient : ::testing::Test {
  runtime::Runtime rt{2, 1};
  LoopbackServer server;
  // The total timeout is well above the two seconds of /slow, so a slow request succeeds unless a
  // test shortens or stops it.
  http::Client client{http::ClientOptions{.connect_timeout = 5s, .timeout = 10s}};

  // Blocks until the request is over. The outer result tells whether the task ran to its end; the
  // inner one, returned here, is the outcome of the request.
  Result<http::Response, http::HttpFailure> send(http::Request request) {
    auto done = runtime::block_on(rt.executor(), send_on(client, std::move(request)));
    EXPECT_TRUE(done);
    return std::move(*done);
  }
};

}  // namespace

TEST_F(HttpClient, GetAndPostWithHeaders) {
  auto got = send({.url = server.url("/echo")});
  ASSERT_TRUE(got) << http::describe_http_error(got.error());
  EXPECT_EQ(got->status, 200);
  // /echo writes the method, a space and the body, so an empty body leaves the trailing space.
  EXPECT_EQ(got->body, "GET ");
  EXPECT_EQ(got->url, server.url("/echo"));
  ASSERT_NE(got->header("content-type"), nullptr);  // names compare without case
  EXPECT_EQ(*got->header("content-type"), "text/plain");
  EXPECT_EQ(got->header("X-Absent"), nullptr);

  http::Request post{.method = "POST", .url = server.url("/echo"), .body = "SELECT 1"};
  post.headers.append("X-Test", "yes");
  auto posted = send(std::move(post));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, "POST SELECT 1");
  EXPECT_EQ(*posted->header("X-Seen"), "yes");

  auto put = send({.method = "PUT", .url = server.url("/echo"), .body = "{}"});
  ASSERT_TRUE(put);
  EXPECT_EQ(put->body, "PUT {}");
  // One kept-alive connection served all three.
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(HttpClient, ErrorStatusIsAResponse) {
  auto missing = send({.url = server.url("/missing")});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "nope");
  // The 404 arrives as an ordinary response; status_failure is what turns it into an error, with
  // the URL taken from the response.
  EXPECT_EQ(http::describe_http_error(*http::status_failure(*missing)),
            "kind=status, cause=404 Not Found, url=" + server.url("/missing"));
}

TEST_F(HttpClient, RedirectKeepsOnlyTheFinalHeaders) {
  auto got = send({.url = server.url("/redirect")});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->url, server.url("/echo"));
  // X-Hop was sent with the 302 alone, so finding it here would mean that headers of both hops
  // were merged.
  EXPECT_EQ(got->header("X-Hop"), nullptr);
  EXPECT_NE(got->header("X-Seen"), nullptr);

  // With no redirect allowed the 302 itself is the response, not a failure.
  http::Client no_follow{http::ClientOptions{.max_redirections = 0}};
  auto done = runtime::block_on(rt.executor(), send_on(no_follow, {.url = server.url("/redirect")}));
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->status, 302);
}

TEST_F(HttpClient, BasicAuthentication) {
  http::Request request{.url = server.url("/auth")};
  request.basic_auth.emplace("u", "p");
  auto got = send(std::move(request));
  ASSERT_TRUE(got);
  // Basic authentication sends the Base64 form of user, colon and password, here of "u:p".
  EXPECT_EQ(got->body, "Basic dTpw");
}

TEST_F(HttpClient, FailuresAreDescribed) {
  // A port nobody listens on: bound, then closed again.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(probe);
  // The port was free a moment ago and has no listener now, so connecting to it is refused.
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  using runtime::FailureCause;
  struct Case {
    http::Request request;
    std::string starts;
    std::optional<FailureCause> cause;  // none: it depends on what the resolver makes of the URL
  };
  const Case cases[] = {
      {{.url = closed}, "kind=connect, cause=", FailureCause::Network},
      {{.url = server.url("/slow"), .timeout = 200ms}, "kind=timeout, cause=", FailureCause::Timeout},
      {{.url = server.url("/cut")}, "kind=", FailureCause::LostConnection},
      {{.url = "http//missing-colon"}, "kind=", std::nullopt},
      {{.url = "ftp://127.0.0.1/"}, "kind=builder, cause=", FailureCause::Unclassified},
  };
  for (const auto& c : cases) {
    auto got = send(c.request);
    ASSERT_FALSE(got) << c.request.url;
    auto text = http::describe_http_error(got.error());
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    // The description must end with the URL exactly as the request gave it, even when it is
    // malformed.
    EXPECT_EQ(text.substr(text.size() - c.request.url.size()), c.request.url) << text;
    if (c.cause) {
      EXPECT_EQ(runtime::failure_cause_name(got.error().cause()), runtime::failure_cause_name(*c.cause)) << text;
    }
  }
}

TEST_F(HttpClient, AnErrorStatusSaysWhetherTheCredentialsWereRefused) {
  using runtime::FailureCause;
  struct Case {
    const char* path;
    FailureCause cause;
  };
  // A 401 counts as a login failure, while a 404 and a 500 are both plain refusals by the server.
  const Case cases[] = {
      {"/denied", FailureCause::Login},
      {"/missing", FailureCause::ServerRefusal},
      {"/failing", FailureCause::ServerRefusal},
  };
  for (const auto& c : cases) {
    auto got = send({.url = server.url(c.path)});
    ASSERT_TRUE(got) << c.path;
    auto failure = http::status_failure(*got);
    ASSERT_TRUE(failure) << c.path;
    EXPECT_EQ(runtime::failure_cause_name(failure->cause()), runtime::failure_cause_name(c.cause)) << c.path;
  }
  EXPECT_EQ(runtime::failure_cause_name(http::decode_failure("expected value at line 1 column 1").cause()), "Protocol");
}

// All 24 requests are started before the first is joined, so they overlap. Each body carries its
// own number, which would expose replies handed to the wrong request.
TEST_F(HttpClient, ConcurrentRequestsAllComplete) {
  std::vector<runtime::Task<Result<http::Response, http::HttpFailure>>> tasks;
  for (int i = 0; i < 24; ++i) {
    http::Request request{.method = "POST", .url = server.url("/echo"), .body = std::to_string(i)};
    tasks.push_back(runtime::spawn(rt.executor(), send_on(client, std::move(request))));
  }
  for (int i = 0; i < 24; ++i) {
    auto done = tasks[static_cast<std::size_t>(i)].join();
    ASSERT_TRUE(done && *done);
    EXPECT_EQ((*done)->body, "POST " + std::to_string(i));
  }
}

TEST_F(HttpClient, ClientGoneWhileARequestRuns) {
  auto task = [&] {
    http::Client short_lived{http::ClientOptions{.timeout = 10s}};
    auto t = runtime::spawn(rt.executor(), send_on(short_lived, {.url = server.url("/slow")}));
    // Gives the request time to get under way before short_lived is destroyed on leaving the
    // lambda.
    std::this_thread::sleep_for(100ms);
    return t;  // the task's own copy keeps the client alive until it ends
  }();
  auto done = task.join();
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->body, "late");
}

TEST_F(HttpClient, AllValuesOfAReplyHeader) {
  auto got = send({.url = server.url("/twice")});
  ASSERT_TRUE(got);
  // Both spellings are found under a third one, in the order they arrived; header() below gives
  // the first.
  EXPECT_EQ(got->header_values("X-MANY"), (std::vector<std::string_view>{"1", "2"}));
  EXPECT_EQ(*got->header("x-many"), "1");
}

TEST_F(HttpClient, BodyLimit) {
  http::Request request{.url = server.url("/big")};
  // The limit is inclusive: the 4096 bytes of /big fail against 4095 and pass against 4096 further
  // down.
  request.max_body_bytes = 4095;
  // The request is copied into the call, so it can be sent again with another limit.
  auto refused = send(request);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().body_too_large);
  EXPECT_EQ(http::describe_http_error(refused.error()),
            "kind=body, cause=the response body is larger than 4095 bytes, url=" + server.url("/big"));
  request.max_body_bytes = 4096;
  auto taken = send(request);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->body.size(), 4096u);
}

// A client whose options name no limit still bounds what it holds; the
// options' limit applies to every request that names none of its own.
TEST_F(HttpClient, ClientBodyLimitAppliesByDefault) {
  EXPECT_EQ(http::ClientOptions{}.max_body_bytes, http::default_max_body_bytes);
  EXPECT_EQ(client.options().max_body_bytes, http::default_max_body_bytes);
  http::Client bounded{http::ClientOptions{.connect_timeout = 5s, .timeout = 10s, .max_body_bytes = 4095}};
  auto refused = runtime::block_on(rt.executor(), send_on(bounded, {.url = server.url("/big")}));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_TRUE(refused->error().body_too_large);
  // The request's own limit replaces the client's, even when it is the larger one.
  http::Request wider{.url = server.url("/big")};
  wider.max_body_bytes = 4096;
  auto taken = runtime::block_on(rt.executor(), send_on(bounded, wider));
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ((*taken)->body.size(), 4096u);
  EXPECT_EQ(http::too_many_reply_bytes_text(4095), "more than 4095 bytes of replies");
}

TEST_F(HttpClient, CancellingTheTaskEndsTheRequest) {
  auto task = runtime::spawn(rt.executor(), send_on(client, {.url = server.url("/slow")}));
  // Lets the request reach the server first; otherwise the cancellation would more likely end the
  // task before it has a result.
  std::this_thread::sleep_for(100ms);
  task.cancel();
  auto done = task.join();
  // A cancellation that arrives before the request started ends the task itself.
  if (!done) return;
  ASSERT_FALSE(*done);
  EXPECT_TRUE(done->error().cancelled);
  EXPECT_EQ(http::describe_http_error(done->error()),
            "kind=request, cause=the request was cancelled, url=" + server.url("/slow"));
}

TEST_F(HttpClient, StoppingAllTransfersEndsTheRunningAndLaterOnes) {
  auto task = runtime::spawn(rt.executor(), send_on(client, {.url = server.url("/slow")}));
  std::this_thread::sleep_for(100ms);
  http::stop_all_transfers();
  auto done = task.join();
  // The task itself is not cancelled, so it must finish and carry the failure as its result.
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  // Kept to compare with the later refusal, which uses the same URL and so must read exactly the
  // same.
  const std::string stopped = http::describe_http_error(done->error());
  EXPECT_NE(stopped.find("url=" + server.url("/slow")), std::string::npos) << stopped;
  // The stopped client refuses at once; it never waits for the slow answer.
  auto later = send({.url = server.url("/slow")});
  ASSERT_FALSE(later);
  EXPECT_EQ(http::describe_http_error(later.error()), stopped);
}

// A client tied to its connection's abort signal ends with the connection:
// the request under way, every copy's, and every later one, at once.
TEST_F(HttpClient, AClientEndsWithItsConnection) {
  auto abort = std::make_shared<runtime::AbortSignal>();
  http::Client tied{http::ClientOptions{.connect_timeout = 5s, .timeout = 10s}};
  tied.end_with(abort);
  // Copied after end_with, so this checks that a copy is tied to the signal too.
  const http::Client copy = tied;
  auto task = runtime::spawn(rt.executor(), send_on(copy, {.url = server.url("/slow")}));
  std::this_thread::sleep_for(100ms);
  const auto fired_at = std::chrono::steady_clock::now();
  abort->fire();
  auto done = task.join();
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  EXPECT_TRUE(done->error().cancelled);
  // After the 100 ms pause the slow answer is still about 1.9 seconds away, so ending within 1.5
  // seconds shows that the signal ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - fired_at, 1500ms) << "it waited for the slow answer";
  // /echo answers at once, so this failure can come only from the signal that has already fired.
  auto later = runtime::block_on(rt.executor(), send_on(tied, {.url = server.url("/echo")}));
  ASSERT_TRUE(later);
  ASSERT_FALSE(*later);
  EXPECT_TRUE(later->error().cancelled);
  // A client without the signal goes on.
  EXPECT_TRUE(send({.url = server.url("/echo")}));
}
