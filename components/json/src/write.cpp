/*
 * Turns a Value tree, or a single string or number, into JSON text at the end of a string the
 * caller passes in; what that string already holds stays. The compact and pretty writers share one
 * loop that keeps its open containers on a heap stack: scalars and empty containers are written at
 * once, others are pushed and resumed child by child. The stack points into the tree, so the tree
 * must not change during a write. Floats use the shortest digits that read back to the same value,
 * and non-finite ones become null in a tree.
 */
#include <json/write.hpp>
#include <runtime/hex.hpp>

#include "write_literal.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmorine::json {

namespace {

// 0: copy; otherwise the letter of the short escape, or 'u' for \u00XX.
constexpr std::array<char, 256> escape_table = [] {
  std::array<char, 256> t{};
  // Filled first, so that the control characters with a short escape overwrite their 'u' below.
  // Bytes from 0x80 up stay 0, so UTF-8 sequences are copied unchanged.
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  // Start of the bytes seen but not yet copied. They are appended in one piece when an escape or
  // the end is reached, so plain text costs a single append.
  const char* run = p;
  while (p != end) {
    char esc = escape_table[static_cast<unsigned char>(*p)];
    if (esc == 0) {
      ++p;
      continue;
    }
    out.append(run, p);
    if (esc == 'u') {
      unsigned char c = static_cast<unsigned char>(*p);
      char buf[6] = {'\\', 'u', '0', '0', runtime::hex_digit(c >> 4), runtime::hex_digit(c)};
      out.append(buf, 6);
    } else {
      char buf[2] = {'\\', esc};
      out.append(buf, 2);
    }
    run = ++p;
  }
  out.append(run, end);
  out.push_back('"');
}

void append_unsigned(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_signed(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

// A template so that a float is printed from its own precision: 0.1f gives 0.1, while the same
// value widened to double would give 0.10000000149011612.
template <class F>
void append_float_layout(std::string& out, F v) {
  if (std::isnan(v)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out.append(v < 0 ? "-inf" : "inf");
    return;
  }
  // Zero is taken out here because v == 0 also holds for negative zero, whose sign only signbit
  // shows.
  if (v == 0) {
    out.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX.
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  const char* p = sci;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[24];
  int n = 0;
  for (; p != r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exp10 = 0;
  // from_chars accepts a minus but no leading plus, so a plus is stepped over: e+03 is read from
  // the 0.
  if (p != r.ptr) std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp10);
  const int k = exp10 + 1;  // position of the decimal point after the first digit group
  // Whole numbers: 1500 arrives as 1.5e+03, so the digits are 15, n is 2 and k is 4; two zeros and
  // .0 follow, giving 1500.0. The .0 makes the text read back as a float. At 1e16 k is 17 and the
  // exponent form takes over.
  if (k >= n && k <= 16) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(k - n), '0');
    out.append(".0");
  } else if (k > 0 && k <= 16) {
    // Here k is below n, so digits remain after the point: 12.5 has digits 125 and k 2.
    out.append(digits, k);
    out.push_back('.');
    out.append(digits + k, n - k);
  } else if (k > -5 && k <= 0) {
    // 0.00125 has digits 125 and k -2, so two zeros go after the point. The smallest k here is -4,
    // as in 0.00001; 1e-6 is left to the exponent form.
    out.append("0.");
    out.append(static_cast<std::size_t>(-k), '0');
    out.append(digits, n);
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    append_signed(out, k - 1);
  }
}

}  // namespace

void append_float_text(std::string& out, double v) { append_float_layout(out, v); }

void append_float(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  append_float_layout(out, v);
}

void append_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  append_float_layout(out, v);
}

namespace {

void write_scalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: out.append("null"); break;
    case Kind::Bool: out.append(v.as_bool() ? "true" : "false"); break;
    case Kind::Unsigned: append_unsigned(out, v.as_unsigned()); break;
    case Kind::Negative: append_signed(out, v.as_negative()); break;
    case Kind::Float: append_float(out, v.as_float()); break;
    case Kind::String: append_string(out, v.as_string()); break;
    default: break;
  }
}

// One open container while writing; written without recursion so that a
// deep value cannot exhaust the stack.
struct Frame {
  const Value* container;
  std::size_t next;
};

// Literal: strings and keys already hold their JSON text and are copied.
template <bool Pretty, bool Literal = false>
void write_value(std::string& out, const Value& root) {
  std::vector<Frame> stack;
  auto indent = [&](std::size_t depth) {
    if constexpr (Pretty) {
      out.push_back('\n');
      out.append(depth * 2, ' ');
    }
  };
  // Writes `v`; a non-empty container is opened and pushed.
  auto start = [&](const Value& v) {
    if (v.is_array()) {
      if (v.as_array().empty()) {
        out.append("[]");
        return;
      }
      out.push_back('[');
      stack.push_back({&v, 0});
    } else if (v.is_object()) {
      if (v.as_object().empty()) {
        out.append("{}");
        return;
      }
      out.push_back('{');
      stack.push_back({&v, 0});
    } else if (Literal && v.is_string()) {
      out.append(v.as_string());
    } else {
      write_scalar(out, v);
    }
  };
  start(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const bool is_array = f.container->is_array();
    const std::size_t size = is_array ? f.container->as_array().size() : f.container->as_object().size();
    if (f.next == size) {
      // Popped before indenting, so the closing bracket lines up with the line that opened the
      // container.
      stack.pop_back();
      indent(stack.size());
      out.push_back(is_array ? ']' : '}');
      continue;
    }
    if (f.next > 0) out.push_back(',');
    indent(stack.size());
    // Advanced before the child starts, since starting it may push a frame and move the stack's
    // storage. The member reference below points into the tree and is not affected.
    const std::size_t i = f.next++;
    if (is_array) {
      start(f.container->as_array()[i]);  // may invalidate f
    } else {
      const Member& m = f.container->as_object()[i];
      if constexpr (Literal) out.append(m.key);
      else append_string(out, m.key);
      out.append(Pretty ? ": " : ":");
      start(m.value);
    }
  }
}

}  // namespace

void write_compact(std::string& out, const Value& value) { write_value<false>(out, value); }
void write_pretty(std::string& out, const Value& value) { write_value<true>(out, value); }
void write_pretty_literal(std::string& out, const Value& value) { write_value<true, true>(out, value); }

std::string to_compact(const Value& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

std::string to_pretty(const Value& value) {
  std::string out;
  write_pretty(out, value);
  return out;
}

}  // namespace velmorine::json
