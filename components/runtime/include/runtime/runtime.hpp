// The multi-threaded async runtime: a worker pool for async tasks and all
// network I/O, and a separate pool for blocking steps (file access, CPU-heavy
// work) so a slow step never starves the workers.
#pragma once

#include <runtime/asio.hpp>

#include <cstddef>

namespace velmorine::runtime {

class Runtime {
 public:
  // `workers == 0` means one worker per hardware thread (at least two).
  explicit Runtime(std::size_t workers = 0, std::size_t blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return workers_.get_executor(); }
  asio::thread_pool& workers() { return workers_; }
  asio::thread_pool& blocking_pool() { return blocking_; }

  // Stops both pools and joins their threads; pending work is abandoned.
  void shutdown();

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  bool stopped_ = false;
};

}  // namespace velmorine::runtime
