// The native build's memory comes from the C library.
#include <cstdlib>

#include <fuzzy_search/matcher.hpp>

namespace velmorine::fuzzy_search {

void* allocate(usize bytes) { return std::malloc(bytes); }
void release(void* block) { std::free(block); }

}  // namespace velmorine::fuzzy_search
