/*
 * Converts a domain to the ASCII form kept in a URL. Plain ASCII names are lower-cased directly,
 * while names with non-ASCII bytes or a Punycode label go through ICU's UTS #46 processor, which
 * is opened on first need and then shared. Both paths report a failure, including an empty result,
 * as IdnaError.
 */
#include "idna.hpp"

#include "utf8.hpp"

#include <runtime/ascii_case.hpp>

#include <unicode/uidna.h>

#include <climits>
#include <vector>

namespace velmorine::url::detail {
namespace {

const UIDNA* uts46() {
  // ICU's UTS #46 object is immutable and safe to share between threads.
  static const UIDNA* instance = [] {
    // A failed open is remembered as null, so later names that need ICU fail as well, without a
    // new attempt.
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// The checks the URL Standard turns off: hyphen positions and DNS lengths
// (empty labels, label and name length).
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool has_ace_label(std::string_view domain) {
  std::size_t start = 0;
  while (start <= domain.size()) {
    std::size_t dot = domain.find('.', start);
    std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Case is ignored and later labels count too: "a.XN--b" is plain ASCII, but its Punycode still
    // has to be checked by ICU.
    if (runtime::ascii_istarts_with(label, "xn--")) return true;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

}  // namespace

Result<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  const UrlError failure{UrlErrorKind::IdnaError};
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;

  // For plain ASCII without Punycode labels UTS #46 amounts to lower-casing.
  if (ascii && !has_ace_label(domain)) {
    if (domain.empty()) return fail(failure);
    return runtime::ascii_lowercase(domain);
  }

  const UIDNA* idna = uts46();
  // ICU takes int32_t lengths. The bound keeps both the input size and the buffer of twice that
  // size plus 64 within range.
  if (!idna || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return fail(failure);
  std::vector<char> dest(domain.size() * 2 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), dest.data(),
                                            static_cast<int32_t>(dest.size()), &info, &status);
    // On overflow ICU reports the length it needs, so the second attempt has room for the name and
    // a terminating zero.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
      dest.resize(static_cast<std::size_t>(length) + 1);
      continue;
    }
    // ICU reports broken IDNA rules in info.errors and not in status, so both are tested. With the
    // ignored bits masked out, an empty label in the middle of a name passes.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0 || length <= 0) return fail(failure);
    return std::string(dest.data(), static_cast<std::size_t>(length));
  }
  return fail(failure);
}

}  // namespace velmorine::url::detail
