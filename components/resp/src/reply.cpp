/*
 * Cuts a reply's text into parts as views, without copying: verbatim text at a colon in fourth
 * place, an error line at its first blank.
 */
#include <resp/reply.hpp>

namespace velmorine::resp {

std::string_view Reply::verbatim_format() const {
  std::string_view t = text;
  return t.size() >= 4 && t[3] == ':' ? t.substr(0, 3) : std::string_view{};
}

std::string_view Reply::verbatim_text() const {
  std::string_view t = text;
  return t.size() >= 4 && t[3] == ':' ? t.substr(4) : t;
}

std::string_view error_code(std::string_view line) {
  auto blank = line.find(' ');
  return blank == std::string_view::npos ? line : line.substr(0, blank);
}

std::string_view error_detail(std::string_view line) {
  auto blank = line.find(' ');
  // An empty view results from both "LOADING" and "ERR ", so error_has_detail is what tells the
  // two apart.
  return blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
}

bool error_has_detail(std::string_view line) { return line.find(' ') != std::string_view::npos; }

}  // namespace velmorine::resp
