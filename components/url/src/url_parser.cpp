#include "url_parser.hpp"

#include <url/percent_encode.hpp>

#include "utf8.hpp"

#include <cstdint>

namespace velmorine::url {
namespace {

using detail::ascii_lower;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool equals_ascii_ci(std::u32string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (ascii_lower(s[i]) != static_cast<unsigned char>(lower[i])) return false;
  return true;
}

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

void append_encoded(std::u32string& buffer, char32_t c, EncodeSet set) {
  std::string utf8;
  detail::append_utf8(utf8, c);
  std::string encoded = percent_encode(utf8, set);
  for (char b : encoded) buffer.push_back(static_cast<unsigned char>(b));
}

void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  std::string utf8;
  detail::append_utf8(utf8, c);
  percent_encode_append(out, utf8, set);
}

}  // namespace

namespace detail {

// Runs the state machine from `state` over `input`. With a state override
// (only the path start state is used that way) the machine stops at the end
// of the path and "?" and "#" are path characters.
class UrlMachine {
 public:
  UrlMachine(Url& url, std::u32string input, bool state_override)
      : url_(url), in_(std::move(input)), override_(state_override) {}

  Result<void, UrlError> run(State state);

 private:
  char32_t at(std::int64_t i) const {
    return i >= 0 && i < static_cast<std::int64_t>(in_.size()) ? in_[static_cast<std::size_t>(i)] : kEof;
  }
  bool remaining_starts_with(char32_t c) const { return at(p_ + 1) == c; }
  bool special() const { return is_special_scheme(url_.scheme_); }
  void shorten_path();

  Url& url_;
  std::u32string in_;
  bool override_;
  std::int64_t p_ = 0;
};

void UrlMachine::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

Result<void, UrlError> UrlMachine::run(State state) {
  std::u32string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto size = static_cast<std::int64_t>(in_.size());

  for (;; ++p_) {
    const char32_t c = at(p_);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p_;
        }
        break;

      case State::Scheme:
        if (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(c));
        } else if (c == ':') {
          url_.scheme_ = detail::to_utf8(buffer);
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::File;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::PathOrAuthority;
            ++p_;
          } else {
            url_.opaque_path_ = true;
            url_.opaque_path_text_.clear();
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          p_ = -1;
        }
        break;

      case State::NoScheme:
        // Without a base URL nothing relative can be resolved.
        return fail(UrlError{UrlErrorKind::RelativeUrlWithoutBase});

      case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --p_;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p_;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t cp : buffer) {
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url_.password_ : url_.username_, cp, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail(UrlError{UrlErrorKind::EmptyHost});
          p_ -= static_cast<std::int64_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail(UrlError{UrlErrorKind::EmptyHost});
          auto host = parse_host(detail::to_utf8(buffer), !special());
          if (!host) return fail(host.error());
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p_;
          if (special() && buffer.empty()) return fail(UrlError{UrlErrorKind::EmptyHost});
          auto host = parse_host(detail::to_utf8(buffer), !special());
          if (!host) return fail(host.error());
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          // Leading zeros are fine; anything past 65535 fails, so the digits
          // that matter never overflow.
          buffer.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char32_t d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return fail(UrlError{UrlErrorKind::InvalidPort});
            }
            auto dflt = default_port(url_.scheme_);
            if (dflt && *dflt == port) url_.port_.reset();
            else url_.port_ = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p_;
        } else {
          return fail(UrlError{UrlErrorKind::InvalidPort});
        }
        break;

      case State::File:
        url_.scheme_ = "file";
        url_.host_ = Host{HostKind::Empty, {}};
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --p_;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          state = State::Path;
          --p_;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the path's start (the buffer
            // is kept for the path state), not a host.
            state = State::Path;
          } else if (buffer.empty()) {
            url_.host_ = Host{HostKind::Empty, {}};
            state = State::PathStart;
          } else {
            auto host = parse_host(detail::to_utf8(buffer), false);
            if (!host) return fail(host.error());
            if (host->serialized == "localhost") host = Host{HostKind::Empty, {}};
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::PathStart:
        if (special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p_;
        } else if (!override_ && c == '?') {
          url_.query_ = std::string();
          state = State::Query;
        } else if (!override_ && c == '#') {
          url_.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p_;
        } else if (override_ && !url_.host_) {
          url_.path_.emplace_back();
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
          if (UrlParser::is_double_dot_segment(buffer)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
          } else if (UrlParser::is_single_dot_segment(buffer) && !slash) {
            url_.path_.emplace_back();
          } else if (!UrlParser::is_single_dot_segment(buffer)) {
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url_.path_.push_back(detail::to_utf8(buffer));
          }
          buffer.clear();
          if (!override_ && c == '?') {
            url_.query_ = std::string();
            state = State::Query;
          } else if (!override_ && c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          }
        } else {
          append_encoded(buffer, c, EncodeSet::Path);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url_.query_ = std::string();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          append_encoded(url_.opaque_path_text_, c, EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#' || c == kEof) {
          percent_encode_append(*url_.query_, detail::to_utf8(buffer),
                                special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::Fragment:
        if (c != kEof) append_encoded(*url_.fragment_, c, EncodeSet::Fragment);
        break;
    }
    if (p_ >= size) break;
  }
  return {};
}

}  // namespace detail

namespace {
bool is_c0_or_space(char32_t c) { return c <= 0x20; }
}  // namespace

bool UrlParser::is_single_dot_segment(std::u32string_view s) {
  return s == U"." || equals_ascii_ci(s, "%2e");
}

bool UrlParser::is_double_dot_segment(std::u32string_view s) {
  return s == U".." || equals_ascii_ci(s, ".%2e") || equals_ascii_ci(s, "%2e.") || equals_ascii_ci(s, "%2e%2e");
}

Result<Url, UrlError> UrlParser::parse(std::u32string input) {
  Url url;
  detail::UrlMachine machine(url, std::move(input), false);
  auto ran = machine.run(State::SchemeStart);
  if (!ran) return fail(ran.error());
  return url;
}

void UrlParser::parse_path_with_override(Url& url, std::u32string input) {
  detail::UrlMachine machine(url, std::move(input), true);
  (void)machine.run(State::PathStart);  // the path states never fail
}

Result<Url, UrlError> Url::parse(std::string_view input) {
  if (input.size() > UINT32_MAX) return fail(UrlError{UrlErrorKind::Overflow});
  std::u32string cps = detail::decode_utf8_lossy(input);
  std::size_t begin = 0, end = cps.size();
  while (begin < end && is_c0_or_space(cps[begin])) ++begin;
  while (end > begin && is_c0_or_space(cps[end - 1])) --end;
  std::u32string cleaned;
  cleaned.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (cps[i] != '\t' && cps[i] != '\n' && cps[i] != '\r') cleaned.push_back(cps[i]);
  auto url = UrlParser::parse(std::move(cleaned));
  if (!url) return url;
  // Percent-encoding can grow a URL to three times its input.
  if (url->href().size() > UINT32_MAX) return fail(UrlError{UrlErrorKind::Overflow});
  return url;
}

}  // namespace velmorine::url
