/*
 * Asks the kernel to fault in, ahead of writing, the whole pages inside a byte range.
 */
#include "prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace velmorine::kvdb {

void prefault(const void* begin, const void* end) {
#ifdef MADV_POPULATE_WRITE
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounded inward, so memory outside the range is untouched: with 4096-byte pages, 5000 to 13000
  // becomes 8192 to 12288.
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
  // A range without a whole page is skipped. The result is ignored, since untouched pages still
  // fault in when written.
  if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace velmorine::kvdb
