/*
 * Turns host text into a serialized Host along two paths. parse_host takes the host part of a URL:
 * brackets mean IPv6, an opaque host is only checked and percent-encoded, and the rest is decoded,
 * mapped to ASCII and then read as IPv4 or kept as a domain. parse_ip_address_text takes bare
 * addresses without brackets. It works through a cursor that goes back to where it was when a
 * number or an IPv4 address doesn't match, so another form can be tried at the same place.
 */
#include <url/host.hpp>
#include <runtime/hex.hpp>
#include <url/percent_encode.hpp>

#include "idna.hpp"
#include "utf8.hpp"

namespace velmorine::url {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// The domain has been percent-decoded by the time this runs, so a "%" still in it is refused:
// "%2541" decodes to "%41" and fails.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

}  // namespace

Result<Host, UrlError> parse_opaque_host(std::string_view input) {
  for (char c : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return fail(UrlError{UrlErrorKind::InvalidDomainCharacter});
  // "%" is neither forbidden above nor in the C0 set, so escapes already in the input stay as they
  // are.
  std::string encoded = percent_encode(detail::utf8_scalar_text(input), EncodeSet::C0Control);
  if (encoded.empty()) return Host{HostKind::Empty, {}};
  return Host{HostKind::Opaque, std::move(encoded)};
}

Result<Host, UrlError> parse_host(std::string_view input, bool is_opaque) {
  // Tested before is_opaque, so a bracketed IPv6 address is parsed as such in opaque hosts too.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail(UrlError{UrlErrorKind::InvalidIpv6Address});
    auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) return fail(UrlError{UrlErrorKind::InvalidIpv6Address});
    return ipv6_host(*pieces);
  }
  if (is_opaque) return parse_opaque_host(input);

  std::string domain = detail::utf8_scalar_text(percent_decode(input));
  auto ascii = detail::domain_to_ascii(domain);
  if (!ascii) return fail(ascii.error());
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail(UrlError{UrlErrorKind::InvalidDomainCharacter});
  // A numeric last label commits the host to IPv4, so "example.1" is an error and not a domain.
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return fail(address.error());
    return ipv4_host(*address);
  }
  return Host{HostKind::Domain, std::move(*ascii)};
}

// ---------------------------------------------------------------------------
// Plain IP address texts, as a user types them into a host field.

namespace {

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  std::size_t pos() const { return pos_; }
  void reset(std::size_t pos) { pos_ = pos; }
  bool eat(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Reads a number of at most `max_digits` digits in `radix` (all the digits
  // that follow; more than max_digits fails). Leading zeros only when allowed.
  std::optional<unsigned> number(unsigned radix, std::size_t max_digits, bool allow_zero_prefix, unsigned max_value) {
    std::size_t start = pos_;
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size()) {
      int d = digit(text_[pos_], radix);
      if (d < 0) break;
      value = value * radix + static_cast<unsigned>(d);
      ++digits;
      ++pos_;
      // Checked after each digit, so with the limits used here value can't wrap: for a maximum of
      // 255, "256" stops at its third digit. Failing puts the cursor back to the start of the
      // number.
      if (digits > max_digits || value > max_value) {
        pos_ = start;
        return std::nullopt;
      }
    }
    if (digits == 0 || (!allow_zero_prefix && digits > 1 && text_[start] == '0')) {
      pos_ = start;
      return std::nullopt;
    }
    return value;
  }

 private:
  static int digit(char c, unsigned radix) {
    // Outside radix 16 only 0 to 9 count, so a letter ends a decimal number and is left for the
    // caller.
    const int d = runtime::hex_value(c);
    return radix == 16 || d < 10 ? d : -1;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<std::uint32_t> read_ipv4(TextCursor& cur) {
  std::size_t start = cur.pos();
  std::uint32_t address = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !cur.eat('.')) {
      cur.reset(start);
      return std::nullopt;
    }
    auto part = cur.number(10, 3, false, 255);
    if (!part) {
      cur.reset(start);
      return std::nullopt;
    }
    address = (address << 8) | *part;
  }
  return address;
}

// Reads colon-separated groups into `groups` (at most its size), with an
// optional dotted IPv4 tail taking two groups. Returns the groups read.
std::size_t read_groups(TextCursor& cur, std::uint16_t* groups, std::size_t limit, bool& ended_in_ipv4) {
  ended_in_ipv4 = false;
  for (std::size_t i = 0; i < limit; ++i) {
    if (i + 1 < limit) {
      std::size_t save = cur.pos();
      if (i == 0 || cur.eat(':')) {
        if (auto v4 = read_ipv4(cur)) {
          groups[i] = static_cast<std::uint16_t>(*v4 >> 16);
          groups[i + 1] = static_cast<std::uint16_t>(*v4 & 0xFFFF);
          ended_in_ipv4 = true;
          return i + 2;
        }
      }
      cur.reset(save);
    }
    std::size_t save = cur.pos();
    std::optional<unsigned> group;
    if (i == 0 || cur.eat(':')) group = cur.number(16, 4, true, 0xFFFF);
    if (!group) {
      // Gives back the colon as well: after the head of "1::2" the cursor stands before both
      // colons, which read_ipv6 then eats.
      cur.reset(save);
      return i;
    }
    groups[i] = static_cast<std::uint16_t>(*group);
  }
  return limit;
}

std::optional<Ipv6Pieces> read_ipv6(TextCursor& cur) {
  Ipv6Pieces head{};
  bool head_ipv4 = false;
  std::size_t head_size = read_groups(cur, head.data(), 8, head_ipv4);
  if (head_size == 8) return head;
  // An IPv4 tail may only come last; a shorter head must go on with "::",
  // which stands for at least one zero group.
  if (head_ipv4 || !cur.eat(':') || !cur.eat(':')) return std::nullopt;
  std::uint16_t tail[7] = {};
  // One group is set aside for the "::" itself, so a head of three groups leaves room for a tail
  // of four.
  std::size_t limit = 8 - (head_size + 1);
  bool tail_ipv4 = false;
  std::size_t tail_size = read_groups(cur, tail, limit, tail_ipv4);
  // Aligns the tail to the right: the single tail group of "fe80::1" goes to head[7], and the gap
  // keeps the zeros head was initialized with.
  for (std::size_t i = 0; i < tail_size; ++i) head[8 - tail_size + i] = tail[i];
  return head;
}

}  // namespace

std::optional<Host> parse_ip_address_text(std::string_view text) {
  {
    TextCursor cur(text);
    if (auto v4 = read_ipv4(cur); v4 && cur.done()) return ipv4_host(*v4);
  }
  TextCursor cur(text);
  if (auto v6 = read_ipv6(cur); v6 && cur.done()) return ipv6_host(*v6);
  return std::nullopt;
}

}  // namespace velmorine::url
