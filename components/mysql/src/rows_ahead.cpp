#include "rows_ahead.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velmorine::mysql {
namespace {

// Rows per hand-over: enough that a lock and a wake-up per batch do not show
// per row, few enough that most results never start the reading thread.
constexpr std::size_t kBatchRows = 1024;
// How far the reader may run ahead, in batches (converted rows held at once).
constexpr std::size_t kBatches = 4;

struct Batch {
  std::vector<cell::Row> rows;
  std::size_t count = 0;
};

using Sink = std::function<void(const cell::Row&)>;

void sink_all(const Batch& batch, const Sink& sink) {
  for (std::size_t i = 0; i < batch.count; ++i) sink(batch.rows[i]);
}

// The batches going round between the reading thread (which fills free ones)
// and the calling thread (which empties full ones into the sink).
class Handover {
 public:
  explicit Handover(std::size_t columns) {
    for (auto& b : batches_) {
      b.rows.assign(kBatchRows, cell::Row(columns));
      free_.push_back(&b);
    }
  }

  Batch& take_first() {
    Batch* b = free_.front();
    free_.pop_front();
    return *b;
  }

  // Fills `batch`; false once `read` said there are no more rows (or the
  // caller stopped the reading).
  bool fill(Batch& batch, const RowReader& read) const {
    batch.count = 0;
    while (batch.count < batch.rows.size()) {
      if (stopped_.load(std::memory_order_relaxed) || !read(batch.rows[batch.count])) return false;
      ++batch.count;
    }
    return true;
  }

  // The reading thread's loop.
  void read_all(const RowReader& read) {
    Batch* b = nullptr;
    try {
      bool more = true;
      while (more) {
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
          if (stopped_) break;
          b = free_.front();
          free_.pop_front();
        }
        more = fill(*b, read);
        std::lock_guard lock(mutex_);
        full_.push_back(std::exchange(b, nullptr));
        changed_.notify_all();
      }
    } catch (...) {
      // The rows read before the failing one are handed over first.
      std::lock_guard lock(mutex_);
      if (b) full_.push_back(b);
      error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  // The next full batch in order; nullptr once the reader is done and every
  // batch it filled was taken.
  Batch* take_full() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    Batch* b = full_.front();
    full_.pop_front();
    return b;
  }

  void give_back(Batch& b) {
    std::lock_guard lock(mutex_);
    free_.push_back(&b);
    changed_.notify_all();
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  std::exception_ptr error() const { return error_; }

 private:
  std::array<Batch, kBatches> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> free_, full_;
  std::atomic<bool> stopped_ = false;
  bool done_ = false;
  std::exception_ptr error_;
};

}  // namespace

void hand_rows_over(std::size_t columns, const RowReader& read, const Sink& sink) {
  Handover handover(columns);
  Batch& first = handover.take_first();
  // On this thread: a failing read hands over the rows before it first.
  auto fill_here = [&] {
    try {
      return handover.fill(first, read);
    } catch (...) {
      sink_all(first, sink);
      throw;
    }
  };
  if (!fill_here()) {
    sink_all(first, sink);
    return;
  }
  std::optional<std::thread> reader;
  try {
    reader.emplace([&] { handover.read_all(read); });
  } catch (const std::system_error&) {
    // No thread to be had: read and hand over by turns, on this one.
    for (bool more = true; more;) {
      sink_all(first, sink);
      more = fill_here();
      if (!more) sink_all(first, sink);
    }
    return;
  }
  try {
    sink_all(first, sink);
    handover.give_back(first);
    while (Batch* b = handover.take_full()) {
      sink_all(*b, sink);
      handover.give_back(*b);
    }
  } catch (...) {
    handover.stop();
    reader->join();
    throw;
  }
  reader->join();
  if (auto error = handover.error()) std::rethrow_exception(error);
}

}  // namespace velmorine::mysql
