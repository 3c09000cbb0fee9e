/*
 * Prepares text by RFC 4013 and offers a forgiving form of it for passwords. `saslprep` converts
 * UTF-8 to the UTF-16 that ICU works on, runs the profile and converts back, and text the profile
 * refuses becomes an error. `saslprep_password` falls back to the given bytes on such an error.
 * ICU calls do nothing when handed a failed status, so `status` is reset before each one.
 */
#include "saslprep.hpp"

#include <unicode/usprep.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>
#include <vector>
#include <runtime/utf8.hpp>

namespace velmorine::pgsq {
namespace {

std::string to_utf8(UChar32 c) {
  std::string s;
  runtime::append_utf8(s, static_cast<char32_t>(c));
  return s;
}

struct ProfileCloser {
  void operator()(UStringPrepProfile* p) const { usprep_close(p); }
};

// ICU reports the offending position with the text after it in postContext
// (and the text before it in preContext).
UChar32 offending_char(const UParseError& pe) {
  // A character above U+FFFF takes two UTF-16 units, and the reported position may fall on the
  // second. Its first unit is then the last one of preContext; otherwise the pair is read forward
  // from postContext.
  UChar first = pe.postContext[0];
  if (U16_IS_TRAIL(first)) {
    int32_t n = u_strlen(pe.preContext);
    if (n > 0 && U16_IS_LEAD(pe.preContext[n - 1])) return U16_GET_SUPPLEMENTARY(pe.preContext[n - 1], first);
  }
  if (U16_IS_LEAD(first) && U16_IS_TRAIL(pe.postContext[1])) return U16_GET_SUPPLEMENTARY(first, pe.postContext[1]);
  return first;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

Result<std::string, PgsqError> saslprep(std::string_view text) {
  auto prohibited = [](UChar32 c) { return PgsqError::saslprep("prohibited character `" + to_utf8(c) + "`"); };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UStringPrepProfile, ProfileCloser> profile(usprep_openByType(USPREP_RFC4013_SASLPREP, &status));
  if (U_FAILURE(status)) return fail(PgsqError::saslprep(std::string("profile unavailable: ") + u_errorName(status)));

  int32_t len16 = 0;
  status = U_ZERO_ERROR;
  u_strFromUTF8(nullptr, 0, &len16, text.data(), static_cast<int32_t>(text.size()), &status);
  // The call above only measures: without a buffer ICU reports an overflow for non-empty text and
  // still sets `len16`, so that status is expected.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return fail(prohibited(0xFFFD));
  std::vector<UChar> src(static_cast<std::size_t>(len16) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(src.data(), len16 + 1, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return fail(prohibited(0xFFFD));

  std::vector<UChar> out(static_cast<std::size_t>(len16) * 4 + 16);
  UParseError pe{};
  status = U_ZERO_ERROR;
  int32_t n = usprep_prepare(profile.get(), src.data(), len16, out.data(), static_cast<int32_t>(out.size()), USPREP_DEFAULT,
                             &pe, &status);
  // Normalization can lengthen text beyond the first guess of four times the input plus 16. ICU
  // then gives the needed length in `n`, and the second run uses it.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(n) + 1);
    status = U_ZERO_ERROR;
    n = usprep_prepare(profile.get(), src.data(), len16, out.data(), static_cast<int32_t>(out.size()), USPREP_DEFAULT, &pe,
                       &status);
  }
  if (status == U_STRINGPREP_CHECK_BIDI_ERROR) return fail(PgsqError::saslprep("prohibited bidirectional text"));
  if (status == U_STRINGPREP_PROHIBITED_ERROR || status == U_STRINGPREP_UNASSIGNED_ERROR) {
    return fail(prohibited(offending_char(pe)));
  }
  if (U_FAILURE(status)) return fail(PgsqError::saslprep(u_errorName(status)));
  if (n == 0) return fail(PgsqError::saslprep("empty string"));

  std::string result;
  int32_t len8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &len8, out.data(), n, &status);
  result.resize(static_cast<std::size_t>(len8));
  status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), len8, nullptr, out.data(), n, &status);
  if (U_FAILURE(status)) return fail(prohibited(0xFFFD));
  return result;
}

std::string saslprep_password(std::string_view password) {
  // The profile either leaves ASCII unchanged or refuses it, and both would end in the raw bytes
  // here, so ICU need not run.
  if (is_ascii(password)) return std::string(password);
  auto prepared = saslprep(password);
  return prepared ? *prepared : std::string(password);
}

}  // namespace velmorine::pgsq
