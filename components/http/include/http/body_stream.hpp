// A response body handed over while it arrives, through a bounded buffer
// between the client's transfer thread and whoever reads it:
//
//   auto stream = std::make_shared<http::BodyStream>(1 << 20, [] { /* bytes came: post a read */ });
//   request.stream = stream;
//   ... stream->take();   // from any thread: what arrived since the last take
//
// Once the buffer holds `capacity` unread bytes the transfer stops reading
// from the connection (libcurl keeps the piece it offered) until a take makes
// room, so a reader that falls behind never makes the client hold more than
// the capacity and one piece. The body's end, or its failure, is the send's
// completion; the bytes that arrived before it stay in the buffer.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace velmorine::http {

class BodyStream {
 public:
  // `on_ready` runs on the transfer thread after bytes were added; it must
  // not block (post the read elsewhere).
  BodyStream(std::size_t capacity, std::function<void()> on_ready);

  // Every byte received since the last take (empty when none).
  std::string take();
  std::size_t buffered() const;
  // The transfer waits for a take to make room.
  bool paused() const;
  std::size_t capacity() const { return capacity_; }

  // ---- the client's side ----
  // Keeps the piece unless the buffer is full already; false pauses the
  // transfer until `resume` (set by the client) is called from a take.
  bool offer(std::string_view piece);
  void on_resume(std::function<void()> resume);

 private:
  const std::size_t capacity_;
  const std::function<void()> on_ready_;
  mutable std::mutex mutex_;
  std::string data_;
  bool paused_ = false;
  std::function<void()> resume_;
};

}  // namespace velmorine::http
