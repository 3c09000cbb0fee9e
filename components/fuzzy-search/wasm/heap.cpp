// The module's memory: blocks cut from the end of the linear memory (grown a
// page at a time as needed), released blocks kept on a list and reused first
// fit. The matcher holds few, long-lived buffers, so this stays small.
#include <fuzzy_search/matcher.hpp>

extern "C" unsigned char __heap_base;

namespace velmorine::fuzzy_search {

namespace {

struct Header {
  usize size;  // bytes after the header
  Header* next;
};

constexpr usize kPage = 65536;
constexpr usize kAlign = 16;

Header* free_list = nullptr;
usize heap_end = 0;

usize round_up(usize n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

void* allocate(usize bytes) {
  usize size = round_up(bytes == 0 ? 1 : bytes);
  for (Header** at = &free_list; *at; at = &(*at)->next) {
    if ((*at)->size >= size) {
      Header* block = *at;
      *at = block->next;
      return reinterpret_cast<unsigned char*>(block) + round_up(sizeof(Header));
    }
  }
  if (heap_end == 0) heap_end = round_up(reinterpret_cast<usize>(&__heap_base));
  usize start = heap_end;
  usize end = start + round_up(sizeof(Header)) + size;
  if (end < start) return nullptr;
  usize have = __builtin_wasm_memory_size(0) * kPage;
  if (end > have) {
    usize pages = (end - have + kPage - 1) / kPage;
    if (__builtin_wasm_memory_grow(0, pages) == static_cast<usize>(-1)) return nullptr;
  }
  heap_end = end;
  auto* block = reinterpret_cast<Header*>(start);
  block->size = size;
  block->next = nullptr;
  return reinterpret_cast<unsigned char*>(block) + round_up(sizeof(Header));
}

void release(void* p) {
  if (!p) return;
  auto* block = reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - round_up(sizeof(Header)));
  block->next = free_list;
  free_list = block;
}

}  // namespace velmorine::fuzzy_search

// The compiler may call these for copies and clears of whole objects.
extern "C" void* memset(void* dst, int value, velmorine::fuzzy_search::usize n) {
  auto* d = static_cast<unsigned char*>(dst);
  while (n--) *d++ = static_cast<unsigned char>(value);
  return dst;
}

extern "C" void* memcpy(void* dst, const void* src, velmorine::fuzzy_search::usize n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  while (n--) *d++ = *s++;
  return dst;
}

extern "C" void* memmove(void* dst, const void* src, velmorine::fuzzy_search::usize n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return dst;
}
