// The S3 backend against replies no real service sends on purpose: a body
// that breaks off before its Content-Length (a dropped connection), an
// unreachable endpoint, and the configurations refused before any request.
#include "support/run.hpp"

#include <kvdb/s3.hpp>

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmorine;
using namespace velmorine::kvdb;
using kvdb::testing::run;

namespace {

// Answers every request with 200, a Content-Length of `promised` bytes, then
// `sent` bytes of body, and closes the connection.
class CutOffServer {
 public:
  CutOffServer(std::size_t promised, std::size_t sent) : promised_(promised), sent_(sent) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~CutOffServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> request_lines() {
    std::lock_guard lock(mutex_);
    return request_lines_;
  }

 private:
  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        request_lines_.push_back(head.substr(0, head.find("\r\n")));
      }
      std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        std::to_string(promised_) + "\r\n\r\n" + std::string(sent_, 'x');
      ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  std::size_t promised_, sent_;
  std::mutex mutex_;
  std::vector<std::string> request_lines_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

connection_config::S3Config config(std::string endpoint) {
  return {"AKID", "s3-secret-key", std::move(endpoint), "us-east-1", "bucket", false, false};
}

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(S3Backend, CutOffDownloadKeepsTheOldFile) {
  CutOffServer server(2'000'000, 700'000);
  auto b = s3_backend(config(server.endpoint()));
  ASSERT_TRUE(b);
  test_support::TempDir dir;
  const auto target = dir.path() / "object.bin";
  std::ofstream(target) << "old content";
  auto r = run((*b)->download_content("bucket", Key::string("big"), target.string()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, KvErrorKind::Io) << r.error().message();
  EXPECT_EQ(runtime::failure_cause_name(r.error().cause()), "LostConnection") << r.error().message();
  EXPECT_EQ(file_text(target), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no partial file left
}

// The signature covers the path as written; a key's "." and ".." segments
// must reach the server unresolved, or another object answers for the key.
TEST(S3Backend, DotSegmentsInKeysGoOutAsSigned) {
  CutOffServer server(2, 2);
  auto b = s3_backend(config(server.endpoint()));
  ASSERT_TRUE(b);
  for (const char* key : {"a/../../../x", "a/./b", "..", "./c/.."}) ASSERT_TRUE(run((*b)->get_content("bucket", Key::string(key)))) << key;
  const std::vector<std::string> expected = {"GET /bucket/a/../../../x HTTP/1.1", "GET /bucket/a/./b HTTP/1.1",
                                             "GET /bucket/.. HTTP/1.1", "GET /bucket/./c/.. HTTP/1.1"};
  EXPECT_EQ(server.request_lines(), expected);
}

// A value file is streamed while the request goes out: only a regular file
// will do, and nothing is sent otherwise.
TEST(S3Backend, HostileValueFilesAreRefusedBeforeAnythingIsSent) {
  CutOffServer server(2, 2);
  auto b = s3_backend(config(server.endpoint()));
  ASSERT_TRUE(b);
  test_support::TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "Error: Read file failed: not a regular file"},
      {fifo, "Error: Read file failed: not a regular file"},
      {dir.path().string(), "Error: Read file failed: IO error"},
      {(dir.path() / "absent").string(), "Error: Read file failed: IO error"},
  };
  for (const auto& [path, text] : cases) {
    KvSetInput input;
    input.value = InputValue(std::in_place_index<1>, path);
    auto r = run((*b)->set("bucket", Key::string("k"), std::move(input)));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message(), text) << path;
  }
  EXPECT_TRUE(server.request_lines().empty());
}

TEST(S3Backend, CutOffBodyIsAStreamingError) {
  CutOffServer server(1000, 10);
  auto b = s3_backend(config(server.endpoint()));
  ASSERT_TRUE(b);
  auto content = run((*b)->get_content("bucket", Key::string("k")));
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "Error: Failed to get content: streaming error");
  EXPECT_EQ(runtime::failure_cause_name(content.error().cause()), "LostConnection");
  auto got = run((*b)->get("bucket", Key::string("k")));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Error: Failed to get content: streaming error");
}

TEST(S3Backend, RefusalsAndUnreachableEndpoints) {
  auto empty = s3_backend(config(""));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "Error: S3 endpoint URL cannot be empty");
  auto bad = s3_backend(config("not a url"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, KvErrorKind::Url);

  auto b = s3_backend(config("http://127.0.0.1:1"));
  ASSERT_TRUE(b);
  // No request for the default bucket alone.
  auto spaces = run((*b)->namespaces());
  ASSERT_TRUE(spaces);
  ASSERT_EQ(spaces->size(), 1u);
  EXPECT_EQ((*spaces)[0].id, "bucket");
  for (auto r : {run((*b)->remove("bucket", Key::string("k"))),
                 run((*b)->set("bucket", Key::string("k"), KvSetInput{InputValue(GenericValue(std::string("v")))}))}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().rfind("Error: Status: None, Source: DispatchFailure", 0), 0u) << r.error().message();
    EXPECT_EQ(r.error().message().find("s3-secret-key"), std::string::npos);
    EXPECT_EQ(runtime::failure_cause_name(r.error().cause()), "Network") << r.error().message();
  }
  KvSetInput injected{InputValue(GenericValue(std::string("v"))), std::nullopt, std::nullopt,
                      S3Data{std::nullopt, std::string("text/plain\r\nX-Evil: 1"), {}, {}}};
  EXPECT_EQ(run((*b)->set("bucket", Key::string("k"), std::move(injected))).error().message(),
            "Error: The content type cannot hold control characters");
}

}  // namespace
