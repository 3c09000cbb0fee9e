// Large results (a hash's entries, its JSON text) are written front to back
// into room reserved at once. Each fresh page costs a trap when first
// written; faulting the next stretch in with one call is much cheaper, and
// only room about to be filled is faulted, so unused room stays address
// space.
#pragma once

#include <cstddef>

namespace velmorine::kvdb {

// The stretch faulted in at a time.
inline constexpr std::size_t prefault_stretch = 4u << 20;

// Faults in the whole pages of [begin, end) for writing, keeping their
// content; nothing happens where the system cannot.
void prefault(const void* begin, const void* end);

// For a buffer of `capacity` bytes at `data` whose filled part grew from
// `before` to `after` bytes: on entering a stretch (the first included),
// faults in the rest of it.
inline void prefault_ahead(const void* data, std::size_t capacity, std::size_t before, std::size_t after) {
  if (before != 0 && before / prefault_stretch == after / prefault_stretch) return;
  const std::size_t end = (after / prefault_stretch + 1) * prefault_stretch;
  const std::size_t to = end < capacity ? end : capacity;
  const auto* base = static_cast<const char*>(data);
  if (after < to) prefault(base + after, base + to);
}

}  // namespace velmorine::kvdb
