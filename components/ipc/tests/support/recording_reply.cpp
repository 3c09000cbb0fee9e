/*
 * Records what a request was answered with, so that a test can wait for the answers and inspect
 * them. A request owns its reply channel but shares the log, so the entries outlive the channel.
 */
#include "support/recording_reply.hpp"

#include <chrono>

namespace velmorine::ipc::test_reply {

void AnswerLog::add(Answer a) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(a));
  cv_.notify_all();
}

// Returns a copy made under the lock, so a later add cannot disturb what the caller iterates.
std::vector<Answer> AnswerLog::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

// Answers logged before the call count too; false means five seconds passed with fewer than n.
bool AnswerLog::wait_for(std::size_t n) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return answers_.size() >= n; });
}

// A channel dropped unanswered is recorded as such, so a test sees it.
RecordingReply::~RecordingReply() {
  if (!answered_) log_->add({Answer::Error, "<dropped unanswered>", {}});
}
void RecordingReply::json(std::string json_text) {
  answered_ = true;
  log_->add({Answer::Json, std::move(json_text), {}});
}
void RecordingReply::bytes(std::vector<std::uint8_t> data) {
  answered_ = true;
  log_->add({Answer::Bytes, {}, std::move(data)});
}
void RecordingReply::error(std::string json_value) {
  answered_ = true;
  log_->add({Answer::Error, std::move(json_value), {}});
}

// The log pointer moves into the channel, so a caller keeps its own copy to read the answers.
InvokeRequest request(std::string command, std::string payload, std::shared_ptr<AnswerLog> log,
                                std::string window) {
  InvokeRequest r;
  r.command = std::move(command);
  r.payload = std::move(payload);
  r.window_label = std::move(window);
  r.reply = std::make_unique<RecordingReply>(std::move(log));
  return r;
}

}  // namespace velmorine::ipc::test_reply
