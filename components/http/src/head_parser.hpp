// Reads the header lines libcurl hands over one at a time. One transfer can
// see several header blocks (interim 1xx answers, redirects that are followed);
// each status line starts a new block and only the last one is the response.
#pragma once

#include <http/headers.hpp>

#include <string>
#include <vector>

#include <string_view>

namespace velmorine::http {

class HeadParser {
 public:
  enum class Line { Status, Field, End, Ignored };

  // One line including its line break.
  Line feed(std::string_view line);

  long status() const { return status_; }
  const std::string& status_text() const { return status_text_; }
  const std::vector<Header>& headers() const { return headers_; }
  // A header of that name (any case) with a non-empty value.
  bool has_value(std::string_view name) const;
  std::vector<Header> take_headers() { return std::move(headers_); }

 private:
  bool in_block_ = false;
  long status_ = 0;
  std::string status_text_;
  std::vector<Header> headers_;
};

}  // namespace velmorine::http
