#include <runtime/fill_pages.hpp>

#include <sys/mman.h>

#include <cstdint>

namespace velmorine::runtime {

void prepare_for_filling(void* data, std::size_t size, bool populate) {
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t aligned = (begin + kHuge - 1) / kHuge * kHuge;
  const std::uintptr_t end = (begin + size) / kHuge * kHuge;
  if (end > aligned) madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
  if (populate) madvise(data, size, MADV_POPULATE_WRITE);
}

}  // namespace velmorine::runtime
