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
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t aligned = (begin + kHuge - 1) / kHuge * kHuge;
  const std::uintptr_t end = (begin + size) / kHuge * kHuge;
  if (end > aligned) madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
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
