#include "base64_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using velmorine::ipc_runner::Base64Text;

namespace {

std::string text_of(const std::vector<std::vector<std::uint8_t>>& spans, std::size_t expected) {
  std::ostringstream out;
  Base64Text text(out, expected);
  for (const auto& s : spans) text.add(s.data(), s.size());
  text.finish();
  return out.str();
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(Base64Text, KnownTexts) {
  const struct {
    std::string_view in, out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
               {"\xff\xfe\xfd", "//79"}};
  for (const auto& c : cases) EXPECT_EQ(text_of({bytes(c.in)}, c.in.size()), c.out) << c.in;
}

// However the bytes are split, the text is that of the bytes joined; some
// spans are larger than the buffered text, some end short of a group, and the
// expected size may be wrong either way.
TEST(Base64Text, SpansOfAnyLengthGiveTheTextOfTheWhole) {
  std::vector<std::uint8_t> all(300007);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
  const std::string whole = text_of({all}, all.size());
  ASSERT_EQ(whole.size(), (all.size() + 2) / 3 * 4);
  for (const auto& lengths : {std::vector<std::size_t>{1, 1, 1, 5, 0, 2, 100000, 7},
                                                  {2, 49153, 2, 1, 150001}, {4, 65536, 65537, 1}}) {
    std::vector<std::vector<std::uint8_t>> spans;
    std::size_t at = 0;
    for (std::size_t n : lengths) {
      spans.emplace_back(all.begin() + at, all.begin() + at + n);
      at += n;
    }
    spans.emplace_back(all.begin() + at, all.end());
    for (std::size_t expected : {std::size_t{0}, std::size_t{1000}, all.size(), std::size_t{4} << 20})
      EXPECT_EQ(text_of(spans, expected), whole) << lengths.size() << " " << expected;
  }
}
