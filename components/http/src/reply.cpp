/*
 * Decodes reply bodies to UTF-8 text and checks request header values, reporting a bad one as a
 * Builder failure.
 */
#include <http/reply.hpp>

#include <runtime/ascii_case.hpp>
#include <runtime/ids.hpp>
#include <runtime/utf8.hpp>


namespace velmorine::http {

namespace {

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Latin-1 byte values equal their code points, so 0xE9 becomes the two bytes 0xC3 0xA9 and the
    // result can outgrow the reserved size.
    runtime::append_utf8(out, static_cast<unsigned char>(ch));
  }
  return out;
}

}  // namespace

std::string body_text(const Response& reply) {
  if (const std::string* type = reply.header("Content-Type")) {
    const std::string t = runtime::ascii_lowercase(*type);
    auto at = t.find("charset=");
    if (at != std::string::npos) {
      std::string charset = t.substr(at + 8);
      charset = charset.substr(0, charset.find(';'));
      // For "latin1" in quotes the closing quote is at index 7, so six characters are taken.
      if (!charset.empty() && charset.front() == '"') charset = charset.substr(1, charset.find('"', 1) - 1);
      if (charset == "iso-8859-1" || charset == "latin1" || charset == "l1" || charset == "us-ascii")
        return latin1_to_utf8(reply.body);
    }
  }
  // Reached without a Content-Type, without a charset, or with one not listed above.
  return runtime::utf8_lossy(reply.body);
}

HttpFailure builder_failure(std::string text) {
  HttpFailure f;
  f.classification = HttpFailureClass::Builder;
  f.text = std::move(text);
  f.causes = {HttpCause{f.text}};
  return f;
}

std::optional<HttpFailure> header_value_failure(const Request& request) {
  for (const auto& [name, value] : request.headers) {
    for (char ch : value) {
      const auto c = static_cast<unsigned char>(ch);
      // Tab is allowed and bytes from 0x80 up pass, but CR and LF are refused because they would
      // end the header line.
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        HttpFailure f = builder_failure("failed to parse header value");
        f.url = request.url;
        return f;
      }
    }
  }
  return std::nullopt;
}

}  // namespace velmorine::http
