#include <runtime/fill_pages.hpp>

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace velmorine::runtime {
namespace {

// At most this many blocks are kept: enough for the raw rows of a result of
// about a million short rows, little beside what such a result holds anyway.
constexpr std::size_t kKeptBlocks = 32;

struct KeptBlocks {
  KeptBlocks() { blocks.reserve(kKeptBlocks); }  // so that giving back never allocates
  std::mutex mutex;
  std::vector<void*> blocks;
};

KeptBlocks& kept() {
  static KeptBlocks* k = new KeptBlocks;  // never destroyed: blocks may come back during exit
  return *k;
}

}  // namespace

void prepare_for_filling(void* data, std::size_t size, bool populate) {
  // No huge pages are asked for: where the system grants them only on
  // request it also compacts memory for them at the first fault, and in a
  // process that has not yet freed any that stall cost more than the faults
  // it saves (a fresh 256 MiB took 0.4-0.7 s with them, 0.1 s without).
  if (populate) madvise(data, size, MADV_POPULATE_WRITE);
}

void* map_for_filling(std::size_t size, bool populate) {
  if (size == kFillBlock) {
    auto& k = kept();
    std::lock_guard lock(k.mutex);
    if (!k.blocks.empty()) {
      void* p = k.blocks.back();
      k.blocks.pop_back();
      return p;
    }
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  prepare_for_filling(p, size, populate);
  return p;
}

void unmap_filled(void* data, std::size_t size) {
  if (size == kFillBlock) {
    auto& k = kept();
    std::lock_guard lock(k.mutex);
    if (k.blocks.size() < kKeptBlocks) {
      k.blocks.push_back(data);
      return;
    }
  }
  munmap(data, size);
}

void release_kept_blocks() {
  std::vector<void*> blocks;
  {
    auto& k = kept();
    std::lock_guard lock(k.mutex);
    blocks.swap(k.blocks);
  }
  for (void* p : blocks) munmap(p, kFillBlock);
}

}  // namespace velmorine::runtime
