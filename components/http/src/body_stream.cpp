/*
 * Passes body bytes from a transfer, which offers pieces, to a reader, which takes all that is
 * held. A full buffer pauses the transfer until the next take resumes it.
 */
#include <http/body_stream.hpp>

#include <utility>

namespace velmorine::http {

BodyStream::BodyStream(std::size_t capacity, std::function<void()> on_ready)
    : capacity_(capacity), on_ready_(std::move(on_ready)) {}

std::string BodyStream::take() {
  std::function<void()> resume;
  std::string out;
  {
    std::lock_guard lock(mutex_);
    out = std::exchange(data_, std::string());
    if (paused_) {
      paused_ = false;
      resume = resume_;
    }
  }
  // Outside the lock: the client only raises a flag and wakes its thread.
  if (resume) resume();
  return out;
}

std::size_t BodyStream::buffered() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

bool BodyStream::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

bool BodyStream::offer(std::string_view piece) {
  {
    std::lock_guard lock(mutex_);
    // The piece's own size is not counted, so the buffer can pass its capacity by one piece: with
    // capacity 10 and 9 held, 16 more are accepted, making 25.
    if (data_.size() >= capacity_) {
      paused_ = true;
      return false;
    }
    data_.append(piece);
  }
  if (on_ready_) on_ready_();
  return true;
}

void BodyStream::on_resume(std::function<void()> resume) {
  std::lock_guard lock(mutex_);
  resume_ = std::move(resume);
}

}  // namespace velmorine::http
