// The two string comparisons the application uses, on ICU. Strings are UTF-8 bytes; in the
// order, bytes that are not valid UTF-8 compare as U+FFFD; in equality, a string that is
// not valid UTF-8 equals only the same bytes. Neither ever crashes on such bytes.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// A key whose byte order is the order of compareCaseInsensitive(): canonical decomposition,
// full case folding, decomposition again, in UTF-8 (whose byte order is code-point order).
// Computing it once per string and comparing keys is how a sort should use this order.
std::string caseInsensitiveKey(std::string_view utf8);
// Appends caseInsensitiveKey(utf8) to `key`: a scan can keep all its keys in one buffer.
void appendCaseInsensitiveKey(std::string_view utf8, std::string& key);

// Case-insensitive, not localized, not numeric: negative, zero or positive as `a` sorts
// before, equal to or after `b`. Canonically equivalent strings compare equal.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// Case-sensitive equality under which canonically equivalent sequences count as equal,
// where both are valid UTF-8; otherwise equality of the exact bytes.
bool canonicallyEqual(std::string_view a, std::string_view b);

// `bytes` as valid UTF-8 for showing: every invalid sequence becomes U+FFFD.
std::string displayString(std::string_view bytes);

}  // namespace platform::text
