// See matcher.hpp. The items are one UTF-8 buffer (taken over from the input
// buffer, not copied) with the start of each item; a search decodes only the
// items that can match, scores them, and orders the matches with a stable
// radix sort on the score, so equal scores keep the items' order.
#include <fuzzy_search/matcher.hpp>

namespace velmorine::fuzzy_search {

namespace {

template <typename T>
bool reserve(T*& data, u32& capacity, u32 wanted) {
  if (wanted <= capacity && data) return true;
  u32 next = capacity < 64 ? 64 : capacity;
  while (next < wanted) next = next > 0x7fffffffu ? wanted : next * 2;
  void* block = allocate(static_cast<usize>(next) * sizeof(T));
  if (!block) return false;
  release(data);
  data = static_cast<T*>(block);
  capacity = next;
  return true;
}

constexpr u32 kReplacement = 0xfffd;

/** One code point from `text` at `at` (advancing it); bad sequences read as U+FFFD, one byte at a time. */
u32 decode(const u8* text, u32 end, u32& at) {
  u32 b = text[at++];
  if (b < 0x80) return b;
  u32 need = b >= 0xf0 && b < 0xf5 ? 3 : b >= 0xe0 ? 2 : b >= 0xc2 && b < 0xe0 ? 1 : 0;
  if (need == 0 || b >= 0xf5) return kReplacement;
  u32 cp = b & (0x3f >> need);
  u32 start = at;
  for (u32 i = 0; i < need; ++i) {
    if (at >= end || (text[at] & 0xc0) != 0x80) {
      at = start;
      return kReplacement;
    }
    cp = (cp << 6) | (text[at++] & 0x3f);
  }
  bool overlong = (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
  if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
    at = start;
    return kReplacement;
  }
  return cp;
}

/** Simple lower case of the scripts people name tables in most; others compare as they are. */
u32 lower(u32 c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xc0) return c;
  if ((c >= 0xc0 && c <= 0xde && c != 0xd7)) return c + 32;
  if (c >= 0x391 && c <= 0x3ab && c != 0x3a2) return c + 32;
  if (c >= 0x410 && c <= 0x42f) return c + 32;
  if (c >= 0x400 && c <= 0x40f) return c + 80;
  return c;
}

constexpr bool separator(u32 c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
    case '_': case '-': case '.': case '/': case ':': case '(': case ')': case '[': case ']':
      return true;
    default:
      return false;
  }
}

/** The bit of every character outside ASCII: an item's mask without it is all ASCII. */
constexpr unsigned long long kNonAscii = 1ull << 63;

/** The bit of a lower-cased character: letters and digits their own, other ASCII shared, all else one. */
constexpr unsigned long long char_bit(u32 low) {
  if (low >= 'a' && low <= 'z') return 1ull << (low - 'a');
  if (low >= '0' && low <= '9') return 1ull << (26 + low - '0');
  if (low < 0x80) return 1ull << (36 + low % 27);
  return kNonAscii;
}

i32 min_i32(i32 a, i32 b) { return a < b ? a : b; }

constexpr u32 kSeparator = 1;
constexpr u32 kLowerLetter = 2;
constexpr u32 kUpperLetter = 4;

/** Per byte of an item: its lower case, its bit, and what it says about word starts. */
struct ByteTable {
  u8 low[256] = {};
  u8 kind[256] = {};
  unsigned long long bit[256] = {};
  constexpr ByteTable() {
    for (u32 b = 0; b < 256; ++b) {
      u32 l = b >= 'A' && b <= 'Z' ? b + 32 : b;
      low[b] = static_cast<u8>(l);
      bit[b] = b < 0x80 ? char_bit(l) : kNonAscii;
      kind[b] = static_cast<u8>((separator(b) ? kSeparator : 0) | (b >= 'a' && b <= 'z' ? kLowerLetter : 0) | (b >= 'A' && b <= 'Z' ? kUpperLetter : 0));
    }
  }
};
constexpr ByteTable kBytes{};

}  // namespace

struct Matcher {
  u8* input = nullptr;
  u32 input_cap = 0;
  u8* text = nullptr;
  u32 text_cap = 0;
  u32* starts = nullptr;  // count + 1 entries; item i is text[starts[i], starts[i + 1] - 1)
  u32 starts_cap = 0;
  u32 count = 0;
  u32* query = nullptr;
  u32 query_cap = 0;
  u32* query_lower = nullptr;
  u32 query_lower_cap = 0;
  u32* latest = nullptr;
  u32 latest_cap = 0;
  u32* cps = nullptr;
  u32 cps_cap = 0;
  u32* cps_lower = nullptr;
  u32 cps_lower_cap = 0;
  u32* results = nullptr;
  u32 results_cap = 0;
  i32* scores = nullptr;
  u32 scores_cap = 0;
  u32* sort_index = nullptr;
  u32 sort_index_cap = 0;
  i32* sort_score = nullptr;
  u32 sort_score_cap = 0;
  u32 found = 0;
  // Per item, the characters it holds as bits: a query needs all of its own.
  unsigned long long* masks = nullptr;
  u32 masks_cap = 0;
  // Per item, the characters that start one of its words: a query character
  // without its bit here has no later word start to move to.
  unsigned long long* word_masks = nullptr;
  u32 word_masks_cap = 0;
  // The items' text with ASCII letters lower-cased, laid out as `text`.
  u8* lowered = nullptr;
  u32 lowered_cap = 0;
  unsigned long long* query_bits = nullptr;
  u32 query_bits_cap = 0;
  // The last search's matches in item order, and its query: a query that holds
  // the last one in order can only match among these.
  u32* matched = nullptr;
  u32 matched_cap = 0;
  u32 matched_count = 0;
  u32* last_query = nullptr;
  u32 last_query_cap = 0;
  u32 last_query_length = 0;
  bool narrowable = false;
  u32* buckets = nullptr;
  u32 buckets_cap = 0;
};

Matcher* matcher_new() {
  auto* m = static_cast<Matcher*>(allocate(sizeof(Matcher)));
  if (m) *m = Matcher{};
  return m;
}

void matcher_free(Matcher* m) {
  if (!m) return;
  release(m->input); release(m->text); release(m->starts);
  release(m->query); release(m->query_lower); release(m->latest);
  release(m->cps); release(m->cps_lower);
  release(m->results); release(m->scores); release(m->sort_index); release(m->sort_score);
  release(m->buckets); release(m->masks); release(m->matched); release(m->last_query);
  release(m->word_masks); release(m->lowered); release(m->query_bits);
  release(m);
}

u8* matcher_input(Matcher* m, u32 bytes) {
  if (!reserve(m->input, m->input_cap, bytes == 0 ? 1 : bytes)) return nullptr;
  return m->input;
}

void matcher_clear_items(Matcher* m) {
  m->count = 0;
  m->found = 0;
  m->narrowable = false;
}

bool matcher_update_items(Matcher* m, u32 length, u32 count) {
  matcher_clear_items(m);
  if (count == 0) return true;
  if (!m->input || length > m->input_cap) return false;
  if (!reserve(m->starts, m->starts_cap, count + 1)) return false;
  // Count the separators first: a buffer that does not hold `count` items leaves the set empty.
  u32 separators = 0;
  for (u32 i = 0; i < length; ++i) separators += m->input[i] == 0;
  if (separators + 1 != count) return false;
  u32 n = 0;
  m->starts[n++] = 0;
  for (u32 i = 0; i < length; ++i) {
    if (m->input[i] == 0) m->starts[n++] = i + 1;
  }
  m->starts[n] = length + 1;
  if (!reserve(m->results, m->results_cap, count) || !reserve(m->scores, m->scores_cap, count) ||
      !reserve(m->sort_index, m->sort_index_cap, count) || !reserve(m->sort_score, m->sort_score_cap, count) ||
      !reserve(m->masks, m->masks_cap, count) || !reserve(m->matched, m->matched_cap, count) ||
      !reserve(m->word_masks, m->word_masks_cap, count) || !reserve(m->lowered, m->lowered_cap, length == 0 ? 1 : length)) {
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    unsigned long long mask = 0;
    unsigned long long words = 0;
    u32 before = kBytes.kind[static_cast<u8>(' ')];  // the first character starts a word
    for (u32 at = m->starts[i], end = m->starts[i + 1] - 1; at < end; ++at) {
      u32 b = m->input[at];
      u32 kind = kBytes.kind[b];
      unsigned long long bit = kBytes.bit[b];
      m->lowered[at] = kBytes.low[b];
      mask |= bit;
      // The same word starts as starts_word() finds in an ASCII item.
      u32 start = (before & kSeparator) | ((before & kLowerLetter) && (kind & kUpperLetter));
      words |= bit & (0ull - start);
      before = kind;
    }
    m->masks[i] = mask;
    // Items outside ASCII are scored on decoded characters: no shortcut for them.
    m->word_masks[i] = (mask & kNonAscii) ? ~0ull : words;
  }
  // The input buffer becomes the items' text; the old text buffer is the next input.
  u8* swap = m->text;
  u32 swap_cap = m->text_cap;
  m->text = m->input;
  m->text_cap = m->input_cap;
  m->input = swap;
  m->input_cap = swap_cap;
  m->count = count;
  return true;
}

namespace {

/** An item as bytes (all ASCII: one byte, one character) or as decoded code points. */
struct AsciiItem {
  const u8* text;
  const u8* lows;
  u32 cp(u32 i) const { return text[i]; }
  u32 low(u32 i) const { return lows[i]; }
};

struct DecodedItem {
  const u32* cps;
  const u32* lows;
  u32 cp(u32 i) const { return cps[i]; }
  u32 low(u32 i) const { return lows[i]; }
};

template <typename Item>
bool starts_word(const Item& item, u32 i) {
  if (i == 0) return true;
  u32 before = item.cp(i - 1);
  u32 c = item.cp(i);
  return separator(before) || (before >= 'a' && before <= 'z' && c >= 'A' && c <= 'Z');
}

template <typename Item>
bool score_placed(Matcher* m, u32 qn, const Item& item, u32 n, unsigned long long word_mask, i32& out) {
  const u32* q = m->query_lower;
  // latest[k]: the last position where query character k can stand with the
  // rest still after it; worked out (from the end) only once a character
  // looks for a later word start, which most items never do.
  bool placed = false;
  auto place_latest = [&] {
    i32 j = static_cast<i32>(n) - 1;
    for (i32 k = static_cast<i32>(qn) - 1; k >= 0; --k) {
      while (j >= 0 && item.low(static_cast<u32>(j)) != q[k]) --j;
      m->latest[k] = static_cast<u32>(j);  // the forward pass found every character, so j >= 0
      --j;
    }
    placed = true;
  };
  i32 score = 0;
  u32 at = 0;
  i32 previous = -2;
  for (u32 k = 0; k < qn; ++k) {
    // The first place left for this character; none means no match (taking
    // each character as early as it comes finds a match whenever one exists).
    u32 found = at;
    while (found < n && item.low(found) != q[k]) ++found;
    if (found >= n) return false;
    bool consecutive = static_cast<i32>(found) == previous + 1;
    bool start = starts_word(item, found);
    if (!consecutive && !start && (word_mask & m->query_bits[k]) != 0) {
      if (!placed) place_latest();
      // A later word start is better, as long as the rest of the query still fits after it.
      for (u32 later = found + 1; later <= m->latest[k]; ++later) {
        if (item.low(later) == q[k] && starts_word(item, later)) {
          found = later;
          start = true;
          break;
        }
      }
    }
    if (consecutive) score += 8;
    if (start) score += 6;
    if (item.cp(found) == m->query[k]) score += 1;
    score -= min_i32(static_cast<i32>(found - at), 10);
    previous = static_cast<i32>(found);
    at = found + 1;
  }
  bool prefix = qn <= n;
  for (u32 k = 0; prefix && k < qn; ++k) prefix = item.low(k) == q[k];
  if (prefix && qn == n) score += 50;
  else if (prefix) score += 20;
  out = score;
  return true;
}

/** The score of one item, or false when the query is not a subsequence of it. An all-ASCII item (known from its mask) is scored on its bytes as they are. */
bool score_item(Matcher* m, u32 qn, bool ascii_query, u32 item, i32& out) {
  const u32* q = m->query_lower;
  u32 from = m->starts[item];
  u32 length = m->starts[item + 1] - 1 - from;
  const u8* text = m->text + from;
  if ((m->masks[item] & kNonAscii) == 0) return score_placed(m, qn, AsciiItem{text, m->lowered + from}, length, m->word_masks[item], out);
  if (ascii_query) {
    // ASCII never occurs inside a multi-byte sequence: the bytes decide whether the item can match.
    u32 qi = 0;
    u32 i = 0;
    for (; i < length && qi < qn; ++i) {
      u32 b = text[i];
      if (b >= 'A' && b <= 'Z') b += 32;
      if (b == q[qi]) ++qi;
    }
    if (qi < qn) return false;
  }
  if (!reserve(m->cps, m->cps_cap, length + 1) || !reserve(m->cps_lower, m->cps_lower_cap, length + 1)) return false;
  u32 n = 0;
  for (u32 at = 0; at < length;) {
    u32 c = decode(text, length, at);
    m->cps[n] = c;
    m->cps_lower[n] = lower(c);
    ++n;
  }
  return score_placed(m, qn, DecodedItem{m->cps, m->cps_lower}, n, ~0ull, out);
}

/** Descending score, stable: a counting sort over the scores' span, or (a span too wide) two 16-bit passes of a radix sort over the flipped score. */
bool sort_matches(Matcher* m) {
  u32 n = m->found;
  if (n < 2) return true;
  auto key = [](i32 score) { return ~(static_cast<u32>(score) ^ 0x80000000u); };
  if (n <= 32) {
    for (u32 i = 1; i < n; ++i) {
      u32 idx = m->results[i];
      i32 sc = m->scores[i];
      u32 j = i;
      while (j > 0 && m->scores[j - 1] < sc) {
        m->results[j] = m->results[j - 1];
        m->scores[j] = m->scores[j - 1];
        --j;
      }
      m->results[j] = idx;
      m->scores[j] = sc;
    }
    return true;
  }
  if (!reserve(m->buckets, m->buckets_cap, 65536)) return false;
  // Scores span a few hundred values: one counting pass over that span does it.
  i32 low = m->scores[0];
  i32 high = low;
  for (u32 i = 1; i < n; ++i) {
    i32 sc = m->scores[i];
    low = sc < low ? sc : low;
    high = sc > high ? sc : high;
  }
  if (static_cast<long long>(high) - low < 65536) {
    u32 span = static_cast<u32>(high - low) + 1;
    u32* count = m->buckets;
    for (u32 i = 0; i < span; ++i) count[i] = 0;
    for (u32 i = 0; i < n; ++i) ++count[static_cast<u32>(high - m->scores[i])];
    u32 sum = 0;
    for (u32 i = 0; i < span; ++i) {
      u32 c = count[i];
      count[i] = sum;
      sum += c;
    }
    for (u32 i = 0; i < n; ++i) {
      u32 slot = count[static_cast<u32>(high - m->scores[i])]++;
      m->sort_index[slot] = m->results[i];
      m->sort_score[slot] = m->scores[i];
    }
    u32* idx = m->results;
    m->results = m->sort_index;
    m->sort_index = idx;
    i32* sc = m->scores;
    m->scores = m->sort_score;
    m->sort_score = sc;
    return true;
  }
  u32 high_first = key(m->scores[0]) >> 16;
  bool one_high = true;
  for (u32 i = 1; i < n && one_high; ++i) one_high = (key(m->scores[i]) >> 16) == high_first;
  for (u32 pass = 0; pass < 2; ++pass) {
    if (pass == 1 && one_high) break;
    u32 shift = pass * 16;
    u32* count = m->buckets;
    for (u32 i = 0; i < 65536; ++i) count[i] = 0;
    for (u32 i = 0; i < n; ++i) ++count[(key(m->scores[i]) >> shift) & 0xffff];
    u32 sum = 0;
    for (u32 i = 0; i < 65536; ++i) {
      u32 c = count[i];
      count[i] = sum;
      sum += c;
    }
    for (u32 i = 0; i < n; ++i) {
      u32 slot = count[(key(m->scores[i]) >> shift) & 0xffff]++;
      m->sort_index[slot] = m->results[i];
      m->sort_score[slot] = m->scores[i];
    }
    u32* idx = m->results;
    m->results = m->sort_index;
    m->sort_index = idx;
    i32* sc = m->scores;
    m->scores = m->sort_score;
    m->sort_score = sc;
  }
  return true;
}

}  // namespace

u32 matcher_search(Matcher* m, u32 query_length) {
  m->found = 0;
  if (m->count == 0 || !m->input || query_length > m->input_cap) return 0;
  if (!reserve(m->query, m->query_cap, query_length + 1) || !reserve(m->query_lower, m->query_lower_cap, query_length + 1) ||
      !reserve(m->latest, m->latest_cap, query_length + 1) || !reserve(m->query_bits, m->query_bits_cap, query_length + 1)) {
    return 0;
  }
  u32 qn = 0;
  bool ascii = true;
  for (u32 at = 0; at < query_length;) {
    u32 c = decode(m->input, query_length, at);
    ascii = ascii && c < 0x80;
    m->query[qn] = c;
    m->query_lower[qn] = lower(c);
    ++qn;
  }
  unsigned long long need = 0;
  for (u32 k = 0; k < qn; ++k) {
    m->query_bits[k] = char_bit(m->query_lower[k]);
    need |= m->query_bits[k];
  }
  // Typing on narrows the last matches: they are the only candidates when the last query is in this one, in order.
  bool narrow = m->narrowable;
  if (narrow) {
    u32 k = 0;
    for (u32 i = 0; i < qn && k < m->last_query_length; ++i) k += m->query_lower[i] == m->last_query[k];
    narrow = k == m->last_query_length;
  }
  u32 candidates = narrow ? m->matched_count : m->count;
  u32 kept = 0;
  for (u32 c = 0; c < candidates; ++c) {
    u32 i = narrow ? m->matched[c] : c;
    if ((m->masks[i] & need) != need) continue;
    i32 score = 0;
    if (qn > 0 && !score_item(m, qn, ascii, i, score)) continue;
    m->matched[kept++] = i;
    m->results[m->found] = i;
    m->scores[m->found] = score;
    ++m->found;
  }
  m->matched_count = kept;
  m->narrowable = reserve(m->last_query, m->last_query_cap, qn + 1);
  if (m->narrowable) {
    for (u32 k = 0; k < qn; ++k) m->last_query[k] = m->query_lower[k];
    m->last_query_length = qn;
  }
  if (!sort_matches(m)) return 0;
  return m->found;
}

const u32* matcher_results(const Matcher* m) { return m->results; }
const i32* matcher_scores(const Matcher* m) { return m->scores; }

}  // namespace velmorine::fuzzy_search
