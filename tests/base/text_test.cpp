#include "base/text.h"

#include <gtest/gtest.h>

namespace qiro {
namespace {

TEST(UnicodeText, WhiteSpaceSetAndTrimming) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028,
                     0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF}) {
    EXPECT_TRUE(isUnicodeSpace(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x00, 0x1F, 0x85, 0x180E, 0x200B, 0x2060}) {
    EXPECT_FALSE(isUnicodeSpace(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(trimUnicodeSpace("\ufeff\u3000 a b\u00a0\n"), "a b");
  EXPECT_EQ(trimUnicodeSpace(" \u200b "), "\u200b");
  EXPECT_EQ(trimUnicodeSpace(" \xff "), "\xff");
  EXPECT_EQ(trimUnicodeSpace("\t\r\n"), "");
  EXPECT_FALSE(isStrictUtf8("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_FALSE(isStrictUtf8("\xc0\xaf"));      // overlong
  EXPECT_TRUE(isStrictUtf8("Stra\u00dfe \U0001F600"));
}

TEST(PercentDecode, FollowsRfc3986AndNeedsUtf8) {
  EXPECT_EQ(percentDecode("a%2Bb+c%2f"), "a+b+c/");
  EXPECT_EQ(percentDecode("%C3%9C"), "\u00dc");
  EXPECT_EQ(percentDecode(""), "");
  EXPECT_FALSE(percentDecode("%"));
  EXPECT_FALSE(percentDecode("%4"));
  EXPECT_FALSE(percentDecode("%ZZ"));
  EXPECT_FALSE(percentDecode("%C3"));        // cut UTF-8 sequence
  EXPECT_FALSE(percentDecode("%ED%A0%80"));  // a surrogate
}

TEST(Utf8, ReplacesInvalidSequencesAndCountsUtf16Units) {
  EXPECT_EQ(toValidUtf8("ok \xC3\x9C"), "ok \u00dc");
  EXPECT_EQ(toValidUtf8("a\xFF"
                        "b"),
            "a\uFFFD"
            "b");
  EXPECT_EQ(toValidUtf8("\xE2\x82"), "\uFFFD");  // one maximal subpart
  EXPECT_EQ(toValidUtf8("\xF0\x9F\x98"), "\uFFFD");
  EXPECT_EQ(toValidUtf8("\xC0\x80"), "\uFFFD\uFFFD");     // overlong
  EXPECT_EQ(utf16Length("a\u00dc\u20ac\U0001F600"), 5U);  // the emoji takes two units
}

}  // namespace
}  // namespace qiro
