// The module's interface as the pages call it (plain C names; pointers are
// offsets into the module's memory).
#include <fuzzy_search/matcher.hpp>

#if defined(__wasm__)
// In the WebAssembly build this puts the function in the module's export table under that name;
// elsewhere the macro is empty.
#define FUZZY_EXPORT(name) __attribute__((export_name(name)))
#else
#define FUZZY_EXPORT(name)
#endif

using namespace velmorine::fuzzy_search;

extern "C" {

FUZZY_EXPORT("fuzzysearch_new") Matcher* fuzzysearch_new() { return matcher_new(); }
FUZZY_EXPORT("fuzzysearch_free") void fuzzysearch_free(Matcher* m) { matcher_free(m); }
// Ask again before each fill: a successful update keeps the filled buffer as the items' text and
// makes another block the input.
FUZZY_EXPORT("fuzzysearch_input") u8* fuzzysearch_input(Matcher* m, u32 bytes) { return matcher_input(m, bytes); }
FUZZY_EXPORT("fuzzysearch_update_items") int fuzzysearch_update_items(Matcher* m, u32 length, u32 count) {
  return matcher_update_items(m, length, count) ? 1 : 0;
}
FUZZY_EXPORT("fuzzysearch_clear_items") void fuzzysearch_clear_items(Matcher* m) { matcher_clear_items(m); }
FUZZY_EXPORT("fuzzysearch_search") u32 fuzzysearch_search(Matcher* m, u32 query_length) { return matcher_search(m, query_length); }
// Fetch this after each search, since sorting may swap the result buffer with its scratch buffer.
FUZZY_EXPORT("fuzzysearch_results") const u32* fuzzysearch_results(Matcher* m) { return matcher_results(m); }

}
