// Faulting memory in ahead of the writer is a hint: what the memory holds
// stays as it is, whatever the stretch and the edges of the buffer.
#include "prefault.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmorine::kvdb {
namespace {

TEST(Prefault, KeepsWhatTheMemoryHolds) {
  const std::size_t capacity = 3 * prefault_stretch + 12345;
  std::vector<unsigned char> buffer(capacity);
  for (std::size_t i = 0; i < capacity; ++i) buffer[i] = static_cast<unsigned char>(i * 131);
  const std::size_t steps[][2] = {{0, 1},
                                  {0, capacity},
                                  {prefault_stretch - 1, prefault_stretch + 1},
                                  {2 * prefault_stretch, 2 * prefault_stretch + 7},
                                  {3 * prefault_stretch + 1, capacity},
                                  {capacity, capacity + 100}};
  for (const auto& step : steps) prefault_ahead(buffer.data(), capacity, step[0], step[1]);
  prefault(buffer.data(), buffer.data());
  prefault(buffer.data() + 1, buffer.data() + 2);
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 131)) << i;
}

}  // namespace
}  // namespace velmorine::kvdb
