#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "otp/text.h"
#include "transfer/encoding.h"
#include "transfer/protobuf.h"
#include "vault/base64.h"

namespace qiro {
namespace {

std::string asText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct Base64Case {
  const char* text;
  std::optional<std::string> bytes;  // nullopt: refused
};

TEST(DecodeBase64Lenient, ReadsBothAlphabetsAndRefusesMalformedText) {
  const Base64Case cases[] = {
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"-_-_", std::string("\xfb\xff\xbf", 3)},  // URL-safe alphabet
      {" / /", std::string("\xfb\xff\xbf", 3)},  // a "+" that became a space
      {"aGk=", "hi"},
      {"aGk", "hi"},     // padding optional
      {"aGVsbG8", "hello"},
      {"aA==", "h"},
      {"aA=", "h"},      // padding completed
      {"aB", "h"},       // bits beyond the last byte ignored
      {"", ""},
      {"a", std::nullopt},      // a final group of one character
      {"aGVsb", std::nullopt},
      {"aGk==", std::nullopt},  // more padding than the group leaves room for
      {"aGVs=", std::nullopt},
      {"aA===", std::nullopt},
      {"a=A=", std::nullopt},
      {"aG!k", std::nullopt},
      {"aGk\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = decodeBase64Lenient(c.text);
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
    if (decoded) {
      EXPECT_EQ(asText(*decoded), *c.bytes);
    }
  }
}

TEST(EncodeBase64, PadsAndRoundTrips) {
  const std::string text = "any carnal pleas";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::string encoded = base64::encode(data, n);
    EXPECT_EQ(encoded.size() % 4, 0U);
    EXPECT_EQ(asText(*decodeBase64Lenient(encoded)), text.substr(0, n));
  }
}

TEST(PercentDecode, FollowsRfc3986AndNeedsUtf8) {
  EXPECT_EQ(percentDecode("a%2Bb+c%2f"), "a+b+c/");
  EXPECT_EQ(percentDecode("%C3%9C"), "\u00dc");
  EXPECT_EQ(percentDecode(""), "");
  EXPECT_FALSE(percentDecode("%"));
  EXPECT_FALSE(percentDecode("%4"));
  EXPECT_FALSE(percentDecode("%ZZ"));
  EXPECT_FALSE(percentDecode("%C3"));   // cut UTF-8 sequence
  EXPECT_FALSE(percentDecode("%ED%A0%80"));  // a surrogate
}

TEST(Utf8, ReplacesInvalidSequencesAndCountsUtf16Units) {
  EXPECT_EQ(toValidUtf8("ok \xC3\x9C"), "ok \u00dc");
  EXPECT_EQ(toValidUtf8("a\xFF" "b"), "a\uFFFD" "b");
  EXPECT_EQ(toValidUtf8("\xE2\x82"), "\uFFFD");           // one maximal subpart
  EXPECT_EQ(toValidUtf8("\xF0\x9F\x98"), "\uFFFD");
  EXPECT_EQ(toValidUtf8("\xC0\x80"), "\uFFFD\uFFFD");     // overlong
  EXPECT_EQ(utf16Length("a\u00dc\u20ac\U0001F600"), 5U);  // the emoji takes two units
}

// --- Protocol Buffers wire format ---

TEST(ReadProtoFields, KeepsVarintAndLengthFieldsAndSkipsFixedOnes) {
  // 1: varint 150; 2: "hi"; 3: fixed64; 4: fixed32; 5: varint 1
  const std::string message("\x08\x96\x01\x12\x02hi\x19" "12345678" "\x25" "1234" "\x28\x01");
  const auto fields = readProtoFields(message);
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 3U);
  EXPECT_EQ((*fields)[0].number, 1);
  EXPECT_EQ((*fields)[0].wireType, 0);
  EXPECT_EQ((*fields)[0].varint, 150);
  EXPECT_EQ((*fields)[1].number, 2);
  EXPECT_EQ((*fields)[1].wireType, 2);
  EXPECT_EQ((*fields)[1].bytes, "hi");
  EXPECT_EQ((*fields)[2].number, 5);
  EXPECT_EQ((*fields)[2].varint, 1);
}

TEST(ReadProtoFields, ReadsLargeVarintsInDoublePrecision) {
  // 2^53 + 1 is not a double: it reads as 2^53; ten bytes are allowed.
  const std::string nine("\x08\x81\x80\x80\x80\x80\x80\x80\x10", 9);
  EXPECT_EQ((*readProtoFields(nine))[0].varint, 9007199254740992.0);
  const std::string ten("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11);
  EXPECT_EQ((*readProtoFields(ten))[0].varint, 18446744073709551615.0);
}

TEST(ReadProtoFields, RefusesBrokenMessages) {
  const std::string cases[] = {
      std::string("\x08", 1),                                   // value missing
      std::string("\x08\x80", 2),                               // varint cut off
      std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // 11 bytes
      std::string("\x12\x05" "abc", 5),                         // length past the end
      std::string("\x12\x80", 2),                               // length cut off
      std::string("\x19" "1234567", 8),                         // fixed64 past the end
      std::string("\x25" "123", 4),                             // fixed32 past the end
      std::string("\x0b", 1),                                   // start group
      std::string("\x0c", 1),                                   // end group
      std::string("\x0e\x00", 2),                               // wire type 6
      std::string("\x0f\x00", 2),                               // wire type 7
      std::string("\x80", 1),                                   // tag cut off
  };
  for (const auto& message : cases) {
    SCOPED_TRACE(testing::PrintToString(message));
    EXPECT_FALSE(readProtoFields(message));
  }
  EXPECT_TRUE(readProtoFields(""));
}

}  // namespace
}  // namespace qiro
