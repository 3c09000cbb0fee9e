// Input: one byte choosing where the reply is cut, then the server's bytes.
// The same bytes parsed whole and parsed in two pieces must agree.
#include <resp/error.hpp>
#include <resp/parser.hpp>

#include <cstddef>
#include <cstdint>

using namespace velmorine::resp;

namespace {

// Compares nested replies recursively. The item counts are checked first, so the loop can index
// both lists.
bool same(const Reply& a, const Reply& b) {
  if (a.kind != b.kind || a.text != b.text || a.integer != b.integer || a.boolean != b.boolean ||
      a.items.size() != b.items.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same(a.items[i], b.items[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One byte picks the cut and at least one must follow, or the remainder below would divide by
  // zero.
  if (size < 2) return 0;
  ParseLimits limits;
  limits.max_depth = 16;
  limits.max_value_bytes = 4096;
  limits.max_line_bytes = 4096;
  limits.max_elements = 1024;
  limits.max_reply_bytes = 1 << 16;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // The cut is always smaller than the length: 200 with 7 bytes gives 4, so the pieces are 4 and 3
  // bytes.
  std::size_t cut = data[0] % bytes.size();

  Parser whole(limits);
  std::vector<Reply> a;
  auto used = whole.feed(bytes, a);

  Parser pieces(limits);
  std::vector<Reply> b;
  std::string buffer(bytes.substr(0, cut));
  auto first = pieces.feed(buffer, b);
  if (first) {
    // feed reports how many bytes it used; the rest must stay in front of the second piece.
    buffer.erase(0, *first);
    buffer.append(bytes.substr(cut));
    auto second = pieces.feed(buffer, b);
    // Replies are compared only when both ways parsed without an error.
    if (used && second) {
      if (a.size() != b.size()) __builtin_trap();
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) __builtin_trap();
    }
  }
  // The text is discarded; rendering runs only to expose crashes on odd replies.
  for (const auto& r : a) (void)render_reply(r);
  return 0;
}
