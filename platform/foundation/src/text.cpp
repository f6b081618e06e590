// The string comparisons on ICU; see text.h.
#include "platform/text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace platform::text {
namespace {

// Compares and displays UTF-8 text through ICU, with shortcuts for pure ASCII, which needs no
// normalizing. The case-insensitive functions work on keys made by appendCaseInsensitiveKey();
// canonicallyEqual() compares decomposed forms and keeps case apart. Decomposition makes a letter
// written in two ways equal, such as “é” as one code point or as “e” and U+0301.
bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Well-formed UTF-8: no stray or cut-short sequence, no overlong form, no surrogate.
bool isValidUtf8(std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(status);
  }();
  return *instance;
}

icu::UnicodeString decomposed(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfd().normalize(s, status);
  return U_SUCCESS(status) ? out : s;
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string caseInsensitiveKey(std::string_view s) {
  std::string key;
  appendCaseInsensitiveKey(s, key);
  return key;
}

void appendCaseInsensitiveKey(std::string_view s, std::string& key) {
  // Decomposition leaves ASCII alone and its full case folding is plain lower case.
  const std::size_t start = key.size();
  // Lowers and checks for ASCII in one pass; for other text these bytes are thrown away again,
  // back to what key held before. s must not point into key, whose storage may move here.
  key.resize(start + s.size());
  char* out = key.data() + start;
  bool ascii = true;
  for (char c : s) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (ascii) return;
  key.resize(start);
  icu::UnicodeString folded =
      decomposed(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())));
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  // Decomposed once more, as folding can yield text that is not decomposed.
  decomposed(folded).toUTF8String(key);  // appends
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
  int order = caseInsensitiveKey(a).compare(caseInsensitiveKey(b));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Converted, bytes that are not UTF-8 would all read as U+FFFD and so match each other.
  if ((isAscii(a) && isAscii(b)) || !isValidUtf8(a) || !isValidUtf8(b)) return false;
  auto form = [](std::string_view s) {
    return utf8(decomposed(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()))));
  };
  return form(a) == form(b);
}

std::string displayString(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  return utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), bytes.size())));
}

}  // namespace platform::text
