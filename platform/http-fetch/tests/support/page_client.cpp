/*
 * Turns the engine's asynchronous replies into values a test can wait for. Each operation goes out
 * through start(), which ties a promise to the request's reply object; the future delivers the
 * Outcome once that reply is answered or dropped. call() adds a time limit, and the helpers for
 * creating, sending and reading build on it.
 */
#include "page_client.hpp"

#include <http_fetch/page_operations.hpp>
#include <platform/page_operations.hpp>
#include <runtime/ascii_case.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmorine::http_fetch::testing {
namespace {

// Settles its promise exactly once. If the reply is destroyed unanswered, the destructor delivers
// an Outcome of kind none, so the test sees a failed check and not a broken promise exception.
class PromiseReply final : public platform::Reply {
 public:
  explicit PromiseReply(std::promise<Outcome> promise) : promise_(std::move(promise)) {}
  ~PromiseReply() override {
    if (!answered_) promise_.set_value(Outcome{});
  }
  void json(std::string text) override {
    settle(Outcome{Outcome::Kind::json, nlohmann::json::parse(text), {}});
  }
  void bytes(std::vector<std::uint8_t> data) override {
    settle(Outcome{Outcome::Kind::bytes, nullptr, std::move(data)});
  }
  void error(std::string json_value) override {
    settle(Outcome{Outcome::Kind::error, nlohmann::json::parse(json_value), {}});
  }

 private:
  void settle(Outcome outcome) {
    // A second set_value would throw std::future_error on the thread that answers, so a repeated
    // answer is recorded as a test failure instead.
    if (answered_) {
      ADD_FAILURE() << "a reply was answered twice";
      return;
    }
    answered_ = true;
    promise_.set_value(std::move(outcome));
  }
  std::promise<Outcome> promise_;
  bool answered_ = false;
};

}  // namespace

PageClient::PageClient(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {
  // The test servers are on loopback; a proxy set for the machine must not see them.
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  install_page_operations(shell_.page_operations(), engine_);
}

std::future<Outcome> PageClient::start(const std::string& op, const nlohmann::json& args) {
  std::promise<Outcome> promise;
  // The future has to be taken before the promise moves into the reply.
  auto future = promise.get_future();
  platform::InvokeRequest request;
  request.command = "shell:" + op;
  request.payload = args.dump();
  request.window_label = "connections";
  request.reply = std::make_unique<PromiseReply>(std::move(promise));
  platform::WindowlessHost host;
  EXPECT_TRUE(platform::handle_page_operation(shell_, host, request));
  return future;
}

Outcome PageClient::call(const std::string& op, const nlohmann::json& args, std::chrono::milliseconds wait) {
  auto future = start(op, args);
  // A future made from a promise does not block when destroyed, so giving up here is immediate,
  // and a late reply still has a valid promise to settle.
  if (future.wait_for(wait) != std::future_status::ready) {
    ADD_FAILURE() << op << " did not answer in time";
    return Outcome{};
  }
  return future.get();
}

Rid PageClient::create(nlohmann::json fetch_args) {
  auto created = call("http_fetch", fetch_args);
  EXPECT_EQ(created.kind, Outcome::Kind::json) << created.value.dump();
  // Zero stands for a failed creation; the failure is already recorded, and the test goes on to
  // its next check.
  return created.value.is_number_unsigned() ? created.value.get<Rid>() : 0;
}

Outcome PageClient::fetch_and_send(nlohmann::json fetch_args) {
  Rid rid = create(std::move(fetch_args));
  return call("http_fetch_send", {{"rid", rid}});
}

std::string PageClient::read_all(Rid rid, int* reads) {
  std::string body;
  int count = 0;
  for (;;) {
    auto chunk = call("http_fetch_read_body", {{"rid", rid}});
    ++count;
    if (chunk.kind != Outcome::Kind::bytes || chunk.bytes.empty()) {
      ADD_FAILURE() << "read_body failed: " << chunk.value.dump();
      break;
    }
    // The last byte is the end flag and not part of the body; the final reply may still carry data
    // before it.
    body.append(chunk.bytes.begin(), chunk.bytes.end() - 1);
    if (chunk.bytes.back() == 1) break;
    EXPECT_EQ(chunk.bytes.back(), 0);
  }
  if (reads != nullptr) *reads = count;
  return body;
}

nlohmann::json get(const std::string& url) {
  return {{"method", "GET"}, {"url", url}, {"headers", nlohmann::json::array()}, {"body", nullptr}};
}

std::vector<std::string> header_values(const nlohmann::json& head, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& pair : head["headers"])
    if (velmorine::runtime::ascii_iequals(pair[0].get<std::string>(), name)) out.push_back(pair[1].get<std::string>());
  return out;
}

}  // namespace velmorine::http_fetch::testing
