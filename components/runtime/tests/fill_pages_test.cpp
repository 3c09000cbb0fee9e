/*
 * Shows which mappings are kept for reuse, by marking pages with 0x5a and looking for the mark
 * later. A block of kFillBlock bytes comes back at the same address with its old contents, while
 * other sizes and released blocks come back as zeros. Callers therefore cannot count on zeroed
 * memory.
 */
#include <runtime/fill_pages.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using velmorine::runtime::kFillBlock;
using velmorine::runtime::map_for_filling;
using velmorine::runtime::release_kept_blocks;
using velmorine::runtime::unmap_filled;

TEST(FillPages, AFullBlockGivenBackIsTheNextOneHandedOut) {
  // Kept blocks outlive a test, so the store is emptied first; a leftover block could otherwise be
  // the one handed out.
  release_kept_blocks();
  auto* first = static_cast<std::uint8_t*>(map_for_filling(kFillBlock, true));
  std::memset(first, 0x5a, kFillBlock);
  unmap_filled(first, kFillBlock);
  auto* again = static_cast<std::uint8_t*>(map_for_filling(kFillBlock, true));
  // The same pages, as the last result left them: nothing was mapped anew.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 0x5a);
  EXPECT_EQ(again[kFillBlock - 1], 0x5a);
  unmap_filled(again, kFillBlock);
  release_kept_blocks();
}

TEST(FillPages, OtherSizesAndReleasedBlocksAreNotKept) {
  release_kept_blocks();
  constexpr std::size_t kSmall = 256 * 1024;
  auto* small = static_cast<std::uint8_t*>(map_for_filling(kSmall, false));
  std::memset(small, 0x5a, kSmall);
  unmap_filled(small, kSmall);
  // A fresh mapping reads as zeros wherever the system puts it.
  auto* fresh = static_cast<std::uint8_t*>(map_for_filling(kSmall, false));
  EXPECT_EQ(fresh[0], 0);
  unmap_filled(fresh, kSmall);

  auto* block = static_cast<std::uint8_t*>(map_for_filling(kFillBlock, true));
  std::memset(block, 0x5a, kFillBlock);
  unmap_filled(block, kFillBlock);
  // Drops the block just given back, so the next request must get fresh zeroed pages instead of
  // the marked ones.
  release_kept_blocks();
  auto* after = static_cast<std::uint8_t*>(map_for_filling(kFillBlock, true));
  EXPECT_EQ(after[0], 0);
  unmap_filled(after, kFillBlock);
  release_kept_blocks();
}
