// The case-insensitive order and canonical equality.
#include "platform/text.h"

#include <gtest/gtest.h>

using platform::text::canonicallyEqual;
using platform::text::compareCaseInsensitive;

TEST(Text, CaseInsensitiveOrder) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"Layout10", "Layout2", -1},  // not numeric
      {"alpha", "Beta", -1},        // case ignored
      {"GREEK", "greek", 0},
      {"caf\xC3\xA9", "cafe\xCC\x81", 0},  // precomposed é equals e + U+0301
      {"CAF\xC3\x89", "cafe\xCC\x81", 0},  // and case folds through the decomposition
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", 0},         // full case folding: ß is ss
      {"z", "\xC3\xB8", -1},  // by Unicode value, not by locale
      {"\xC3\xA4", "b", -1},  // ä decomposes to a + U+0308
      {"a", "ab", -1},
      {"\xFF\xFE", "\xFF\xFE", 0},  // invalid bytes compare, never crash
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compareCaseInsensitive(c.a, c.b), c.expected);
    EXPECT_EQ(compareCaseInsensitive(c.b, c.a), -c.expected);
  }
}

TEST(Text, CanonicalEqualityIsCaseSensitive) {
  EXPECT_TRUE(canonicallyEqual("keylayout", "keylayout"));
  EXPECT_FALSE(canonicallyEqual("KeyLayout", "keylayout"));
  EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
  EXPECT_FALSE(canonicallyEqual("caf\xC3\x89", "cafe\xCC\x81"));
  EXPECT_FALSE(canonicallyEqual("a\xFF", "a"));
}

// Where either side is not UTF-8, only the same bytes are equal.
TEST(Text, CanonicalEqualityOfInvalidUtf8IsByBytes) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"\xFE", "\xFF", false},  // both would read as U+FFFD
      {"a\xFF", "a\xFF", true},
      {"\xEF\xBF\xBD", "\xFF", false},  // U+FFFD itself against an invalid byte
      {"caf\xC3\xA9\xFF", "cafe\xCC\x81\xFF", false},
      {"\xC3", "\xC3\xA9", false},              // a sequence cut short
      {"\xED\xA0\x80", "\xED\xA0\x81", false},  // encoded surrogates are not UTF-8
      {"\xC0\xAF", "/", false},                 // nor are overlong forms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal);
    EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal);
  }
}

TEST(Text, DisplayStringReplacesInvalidBytes) {
  EXPECT_EQ(platform::text::displayString("ok"), "ok");
  EXPECT_EQ(platform::text::displayString("a\xFF"
                                          "b"),
            "a\xEF\xBF\xBD"
            "b");
}
