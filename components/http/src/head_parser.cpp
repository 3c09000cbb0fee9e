#include "head_parser.hpp"

#include <runtime/ascii_case.hpp>
#include <runtime/trim.hpp>

namespace velmorine::http {
namespace {

// Blanks before a value; blanks and what is left of the line break after it.
std::string_view trim(std::string_view s) {
  return runtime::trim_end(runtime::trim_start(s, runtime::kSpaceTab), runtime::kSpaceTabLineBreaks);
}

}  // namespace

HeadParser::Line HeadParser::feed(std::string_view line) {
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 200 OK", "HTTP/2 200 " (no reason phrase over HTTP/2).
    in_block_ = true;
    headers_.clear();
    status_ = 0;
    status_text_.clear();
    auto rest = line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
    std::size_t i = 0;
    while (i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])))
      status_ = status_ * 10 + (rest[i++] - '0');
    status_text_ = std::string(trim(rest.substr(i)));
    return Line::Status;
  }
  if (!in_block_) return Line::Ignored;  // trailers after the body, or nothing we asked for
  if (line == "\r\n" || line == "\n") {
    in_block_ = false;
    return Line::End;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
    // An obsolete folded line continues the previous value.
    auto more = trim(line);
    if (!more.empty()) {
      auto& value = headers_.back().second;
      if (!value.empty()) value += ' ';
      value += more;
    }
    return Line::Field;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return Line::Ignored;
  headers_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return Line::Field;
}

bool HeadParser::has_value(std::string_view name) const {
  for (const auto& h : headers_)
    if (runtime::ascii_iequals(h.first, name) && !h.second.empty()) return true;
  return false;
}

}  // namespace velmorine::http
