#include "url/idna.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "url/encode.hpp"

namespace korvane::url::detail {

namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One processor for the whole process: a UTS #46 instance is immutable once opened, so threads
// share it. Flags as the URL Standard wants them: CheckBidi, CheckJoiners, non-transitional,
// UseSTD3ASCIIRules off.
const UIDNA* processor() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

// ICU has no switch for CheckHyphens and VerifyDnsLength, which the URL Standard turns off: their
// errors are dropped here.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    // An ASCII domain is only lower-cased: its "xn--" labels are taken as they are, not checked.
    result.reserve(domain.size());
    for (const char c : domain) result += ascii_lower(c);
  } else {
    const UIDNA* idna = processor();
    if (idna == nullptr) return std::unexpected(ParseError(ParseError::Kind::IdnaError));
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
      return std::unexpected(ParseError(ParseError::Kind::IdnaError));
    }
    const auto length = static_cast<int32_t>(domain.size());
    result.resize(domain.size() * 4 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, result.data(),
                                                     static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<std::size_t>(written));
        continue;
      }
      if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
        return std::unexpected(ParseError(ParseError::Kind::IdnaError));
      }
      result.resize(static_cast<std::size_t>(written));
      break;
    }
  }
  if (result.empty()) return std::unexpected(ParseError(ParseError::Kind::EmptyHost));
  return result;
}

}  // namespace korvane::url::detail
