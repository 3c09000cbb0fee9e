/*
 * Queues jobs from any thread and runs them, in the order posted, on the thread that calls
 * run_pending or run_until.
 */
#include <runtime/main_thread.hpp>

namespace velmorine::runtime {

void QueueMainThread::post(Job fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void QueueMainThread::wake() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

std::size_t QueueMainThread::run_pending() {
  std::deque<Job> batch;
  {
    std::lock_guard lock(mutex_);
    // The jobs run without the lock, so one may post another, which waits for the next batch.
    batch.swap(queue_);
  }
  for (auto& fn : batch) fn();
  return batch.size();
}

void QueueMainThread::run_until(const std::function<bool()>& done) {
  while (!done()) {
    if (run_pending()) continue;
    std::unique_lock lock(mutex_);
    // The timeout lets done() be asked again even when no job arrives.
    cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !queue_.empty(); });
  }
}

}  // namespace velmorine::runtime
