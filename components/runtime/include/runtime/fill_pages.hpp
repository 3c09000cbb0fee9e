// Memory that a large result is about to fill from start to end.
#pragma once

#include <cstddef>

namespace velmorine::runtime {

// With `populate`, maps every page of [data, data + size) at once instead of
// one fault per page as the writes reach them: for results of many megabytes
// the faults cost more than the copies. A hint; where the system refuses it
// the pages come as before. `data` must be the start of a mapping of its own
// or of a block no one else uses.
void prepare_for_filling(void* data, std::size_t size, bool populate);

// The size of the blocks that large results are filled in, and that are
// kept for the next one (see below).
inline constexpr std::size_t kFillBlock = 4 * 1024 * 1024;

// An anonymous mapping of `size` bytes (a multiple of the page size) to be
// filled: for kFillBlock, one that an earlier result gave back when there is
// one, its pages already resident (a fresh one costs the system zeroing
// every page again); otherwise a new mapping
// prepared as above. Its bytes are unspecified. Throws std::bad_alloc when
// nothing can be mapped.
void* map_for_filling(std::size_t size, bool populate);

// Gives back a mapping from map_for_filling: a kFillBlock is kept for the
// next result while the kept ones stay under a bound (so the next result, or
// the next stage of this one, fills it without new pages), everything else
// is unmapped.
void unmap_filled(void* data, std::size_t size);

// Unmaps every kept block, for a caller about to allocate the whole result
// again elsewhere, so that the kept blocks do not add to its peak.
void release_kept_blocks();

}  // namespace velmorine::runtime
