/*
 * Owns a worker pool and a blocking pool; shutdown stops and joins both, and a later call, such as
 * the destructor's, finds that done.
 */
#include <runtime/runtime.hpp>

#include <algorithm>
#include <thread>

namespace velmorine::runtime {

namespace {
std::size_t worker_count(std::size_t requested) {
  if (requested) return requested;
  // hardware_concurrency() may answer 0.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : workers_(worker_count(workers)), blocking_(std::max<std::size_t>(1, blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  // Both pools are told to stop before the first join waits.
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

}  // namespace velmorine::runtime
