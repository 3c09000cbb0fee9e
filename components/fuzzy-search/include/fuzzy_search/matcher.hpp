// The fuzzy matcher behind every search field of the pages. Freestanding: no
// standard library, no exceptions, no allocation but through the two hooks
// below, so the same source builds to a WebAssembly module for the pages and
// natively for the unit tests.
//
// An item matches when it holds the query's characters (Unicode code points,
// compared without case for ASCII, Latin-1, Greek and Cyrillic letters) in
// order, not necessarily adjacent. A match scores higher for consecutive
// characters, characters at word starts, equal case and an early start; an
// item equal to the query or starting with it scores more still.
#pragma once

namespace velmorine::fuzzy_search {

using u8 = unsigned char;
using u32 = unsigned int;
using i32 = int;
using usize = decltype(sizeof 0);

// Supplied by the build: the WebAssembly module grows its linear memory, the
// native build uses the C library.
void* allocate(usize bytes);
void release(void* block);

struct Matcher;

Matcher* matcher_new();
void matcher_free(Matcher* m);

/** A buffer of at least `bytes` that the caller fills before update_items or search (reused between calls). */
u8* matcher_input(Matcher* m, u32 bytes);

/** Replaces the items by the texts in the input buffer: `length` bytes of UTF-8, items separated by a 0 byte. */
bool matcher_update_items(Matcher* m, u32 length, u32 count);
void matcher_clear_items(Matcher* m);

/** Searches for the UTF-8 query held in the input buffer; answers the number of matching items. */
u32 matcher_search(Matcher* m, u32 query_length);
/** The indices of the last search's matches, best score first (equal scores in item order). */
const u32* matcher_results(const Matcher* m);
/** The score of each of the last search's matches, in the order of matcher_results. */
const i32* matcher_scores(const Matcher* m);

}  // namespace velmorine::fuzzy_search
