// A reply channel that records every answer, for dispatch tests.
#pragma once

#include <ipc/invoke.hpp>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmorine::ipc::test_reply {

struct Answer {
  enum Kind { Json, Bytes, Error } kind;
  std::string text;                 // Json and Error
  std::vector<std::uint8_t> bytes;  // Bytes
};

class AnswerLog {
 public:
  void add(Answer a);
  std::vector<Answer> answers() const;
  // Waits until `n` answers arrived (or a few seconds passed).
  bool wait_for(std::size_t n) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Answer> answers_;
};

class RecordingReply final : public Reply {
 public:
  explicit RecordingReply(std::shared_ptr<AnswerLog> log) : log_(std::move(log)) {}
  ~RecordingReply() override;
  void json(std::string json_text) override;
  void bytes(std::vector<std::uint8_t> data) override;
  void error(std::string json_value) override;

 private:
  std::shared_ptr<AnswerLog> log_;
  bool answered_ = false;
};

InvokeRequest request(std::string command, std::string payload, std::shared_ptr<AnswerLog> log,
                                std::string window = "connections");

}  // namespace velmorine::ipc::test_reply
