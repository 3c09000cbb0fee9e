// IPv4 hosts the way browsers read them: one to four parts, each decimal,
// octal (leading 0) or hex (leading 0x), the last part filling the remaining
// bytes.
#include <runtime/hex.hpp>
#include <url/host.hpp>

#include "utf8.hpp"

#include <vector>

namespace velmorine::url {
namespace {

// Values above 2^32 are kept as "too big" rather than growing without bound.
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

// Parses one part; nullopt when it is not a number in its radix.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // Both prefixes need two characters, so a lone "0" stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // Only a bare "0x" is empty by now. It counts as zero, unlike a part that was empty from the
  // start.
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    const int value_of_digit = runtime::hex_value(c);
    if (value_of_digit < 0) return std::nullopt;
    const auto digit = static_cast<unsigned>(value_of_digit);
    // hex_value knows digits beyond the radix, so they are refused here: "08" is octal and fails
    // on the 8.
    if (digit >= radix) return std::nullopt;
    // Past the cap the value stops growing, but the remaining digits are still checked.
    if (value < kTooBig) value = value * radix + digit;
  }
  return value;
}

// Returns at least one part, so callers may use back() at once: "" gives one empty part, and
// "1.2." gives "1", "2" and "". The parts are views into text, which must outlive them.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && detail::is_ascii_digit(static_cast<unsigned char>(c));
    // Digits are enough even if they form no valid number: "08" returns true, so parse_host goes
    // on to parse_ipv4, which rejects it, and doesn't keep it as a domain.
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
  const UrlError failure{UrlErrorKind::InvalidIpv4Address};
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(failure);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail(failure);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail(failure);
  // With n parts the last one covers 5 - n bytes: in "127.1" it must be below 2^24. A single part
  // shifts by 32, which needs the 64-bit type.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail(failure);
  std::uint64_t address = numbers.back();
  // For "127.1" this is 1 + (127 << 24) = 0x7F000001, which is 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

Host ipv4_host(std::uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += std::to_string((address >> shift) & 0xFF);
    if (shift) text.push_back('.');
  }
  return Host{HostKind::Ipv4, std::move(text)};
}

}  // namespace velmorine::url
