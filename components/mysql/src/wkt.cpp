// The server's geometry value (little-endian SRID, then WKB) written as
// Well-Known Text in plane coordinates.
#include <mysql/values.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velmorine::mysql {
namespace {

constexpr int kMaxDepth = 32;

class WkbReader {
 public:
  explicit WkbReader(std::string_view bytes) : s_(bytes) {}

  Result<void, std::string> geometry(std::string& out, int depth, std::uint32_t expected_type = 0) {
    if (depth > kMaxDepth) return fail(std::string("geometry nested too deeply"));
    auto order = byte();
    if (!order) return fail(std::move(order.error()));
    if (*order == 0) return fail(std::string("big-endian WKB is not supported"));
    if (*order != 1) return fail("invalid byte order " + std::to_string(*order));
    auto code = u32();
    if (!code) return fail(std::move(code.error()));
    const std::uint32_t type = *code % 1000, dims = *code / 1000;
    if (dims > 3 || type < 1 || type > 7) return fail("unknown geometry type " + std::to_string(*code));
    if (expected_type && type != expected_type)
      return fail("expected geometry type " + std::to_string(expected_type) + ", found " + std::to_string(type));
    coords_ = dims == 0 ? 2 : dims == 3 ? 4 : 3;
    static constexpr const char* names[] = {"", "POINT", "LINESTRING", "POLYGON", "MULTIPOINT",
                                            "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION"};
    out += names[type];
    switch (type) {
      case 1: {
        double x, y;
        if (auto r = point(x, y); !r) return r;
        if (std::isnan(x) && std::isnan(y)) out += " EMPTY";
        else { out += '('; coordinate(out, x, y); out += ')'; }
        return {};
      }
      case 2: return points_list(out, false);
      case 3: return rings(out);
      case 4: return members(out, depth, 1, true);
      case 5: return members(out, depth, 2, false);
      case 6: return members(out, depth, 3, false);
      default: return members(out, depth, 0, false);
    }
  }

 private:
  Result<std::uint8_t, std::string> byte() {
    if (at_ >= s_.size()) return fail(short_value());
    return static_cast<std::uint8_t>(s_[at_++]);
  }
  Result<std::uint32_t, std::string> u32() {
    if (s_.size() - at_ < 4) return fail(short_value());
    std::uint32_t v;
    std::memcpy(&v, s_.data() + at_, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    at_ += 4;
    return v;
  }
  // A count, refused when the rest of the value cannot hold that many items.
  Result<std::uint32_t, std::string> count(std::size_t min_item_size) {
    auto n = u32();
    if (!n) return n;
    if (static_cast<std::uint64_t>(*n) * min_item_size > s_.size() - at_) return fail(short_value());
    return n;
  }
  Result<void, std::string> point(double& x, double& y) {
    const std::size_t size = 8 * static_cast<std::size_t>(coords_);
    if (s_.size() - at_ < size) return fail(short_value());
    std::uint64_t bits[2];
    std::memcpy(bits, s_.data() + at_, 16);
    if constexpr (std::endian::native == std::endian::big) bits[0] = __builtin_bswap64(bits[0]), bits[1] = __builtin_bswap64(bits[1]);
    x = std::bit_cast<double>(bits[0]);
    y = std::bit_cast<double>(bits[1]);
    at_ += size;  // Z and M are dropped
    return {};
  }
  // The fewest digits that read back to the same value, written as the
  // server's own text form writes them: plain for decimal exponents from
  // -15 to 14 (0.0000125, 100000000000000), else with an exponent that has
  // no plus sign and no leading zeros (1e20, -1e-20, 5e-324,
  // 1.234567890123456e15), so a huge or tiny value is not hundreds of digits.
  static void number(std::string& out, double v) {
    if (std::isnan(v)) { out += "NaN"; return; }
    if (std::isinf(v)) { out += v < 0 ? "-inf" : "inf"; return; }
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (ec != std::errc()) return;
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    if (exponent >= -15 && exponent <= 14) {
      char fixed[64];
      auto done = std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed);
      if (done.ec == std::errc()) out.append(fixed, done.ptr);
      return;
    }
    out.append(text.substr(0, e));
    out += 'e';
    out += std::to_string(exponent);
  }
  static void coordinate(std::string& out, double x, double y) {
    number(out, x);
    out += ' ';
    number(out, y);
  }
  // "(x y,x y)", or " EMPTY" when `allow_empty` and there is none.
  Result<void, std::string> points_list(std::string& out, bool inner) {
    auto n = count(8 * static_cast<std::size_t>(coords_));
    if (!n) return fail(std::move(n.error()));
    if (*n == 0) {
      out += inner ? "()" : " EMPTY";
      return {};
    }
    out += '(';
    for (std::uint32_t i = 0; i < *n; ++i) {
      double x, y;
      if (auto r = point(x, y); !r) return r;
      if (i) out += ',';
      coordinate(out, x, y);
    }
    out += ')';
    return {};
  }
  Result<void, std::string> rings(std::string& out) {
    auto n = count(4);
    if (!n) return fail(std::move(n.error()));
    if (*n == 0) {
      out += " EMPTY";
      return {};
    }
    out += '(';
    for (std::uint32_t i = 0; i < *n; ++i) {
      if (i) out += ',';
      if (auto r = points_list(out, true); !r) return r;
    }
    out += ')';
    return {};
  }
  // The members of a multi-geometry (of `type`, 0 for any) or collection,
  // each with its own header; multipoint members lose their parentheses and
  // names, the others keep their parentheses and lose their names.
  Result<void, std::string> members(std::string& out, int depth, std::uint32_t type, bool bare_points) {
    auto n = count(5);
    if (!n) return fail(std::move(n.error()));
    if (*n == 0) {
      out += " EMPTY";
      return {};
    }
    out += '(';
    const int coords = coords_;
    for (std::uint32_t i = 0; i < *n; ++i) {
      if (i) out += ',';
      std::string member;
      if (auto r = geometry(member, depth + 1, type); !r) return r;
      if (type == 0) {
        out += member;
      } else {
        // Drop the member's type name; a bare point also drops its parentheses.
        std::size_t open = member.find_first_of("( ");
        std::string_view body = std::string_view(member).substr(open);
        if (body == " EMPTY") body = bare_points ? "EMPTY" : "EMPTY";
        else if (bare_points) body = body.substr(1, body.size() - 2);
        out += body;
      }
    }
    coords_ = coords;
    out += ')';
    return {};
  }
  std::string short_value() const { return "value too short at byte " + std::to_string(at_ + 4); }

  std::string_view s_;
  std::size_t at_ = 0;
  int coords_ = 2;
};

}  // namespace

Result<std::string, std::string> geometry_to_wkt(std::string_view value) {
  if (value.size() < 4 + 5) return fail("value too short: " + std::to_string(value.size()) + " bytes");
  std::int32_t srid;
  std::memcpy(&srid, value.data(), 4);
  if constexpr (std::endian::native == std::endian::big) srid = static_cast<std::int32_t>(__builtin_bswap32(srid));
  if (srid < 0) return fail("negative SRID " + std::to_string(srid));
  WkbReader reader(value.substr(4));
  std::string out;
  if (auto r = reader.geometry(out, 0); !r) return fail(std::move(r.error()));
  return out;
}

}  // namespace velmorine::mysql
