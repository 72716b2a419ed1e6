#include "otp/base32.h"

#include <gtest/gtest.h>

#include "base/user_error.h"
#include "otp/messages.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

namespace msg = otp_messages;

// The RFC 4226 test key "12345678901234567890".
constexpr std::string_view kRfcKey = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

struct SecretCase {
  const char* name;
  std::string_view input;
  std::string_view why;        // message, empty when accepted
  std::string_view canonical;  // when accepted
};

class SecretTable : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretTable, ChecksAndCanonicalises) {
  const SecretCase& c = GetParam();
  const auto checked = checkSecret(c.input);
  if (!c.why.empty()) {
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.why, c.why);
    EXPECT_EQ(test::messageOf([&] { (void)canonicalSecret(c.input); }), c.why);
    EXPECT_FALSE(isCanonicalSecret(c.input));
    return;
  }
  ASSERT_TRUE(checked.ok) << checked.why;
  EXPECT_EQ(canonicalSecret(c.input), c.canonical);
  EXPECT_EQ(isCanonicalSecret(c.input), c.input == c.canonical);
  EXPECT_TRUE(isCanonicalSecret(c.canonical));
  // Canonicalising never changes the key bytes.
  EXPECT_EQ(decodeBase32(checked.payload), decodeBase32(c.canonical));
}

INSTANTIATE_TEST_SUITE_P(
    Base32, SecretTable,
    ::testing::Values(
        SecretCase{"Empty", "", msg::kNoSecret, ""},
        SecretCase{"OnlySpace", " \t\u00a0\u3000\ufeff ", msg::kNoSecret, ""},
        SecretCase{"OnlyPadding", "====", msg::kNoSecret, ""},
        SecretCase{"FifteenChars", "AAAAAAAAAAAAAAA", msg::kShortSecret, ""},
        SecretCase{"DigitZero", "AAAAAAAAAAAAAAA0", msg::kAlphabet, ""},
        SecretCase{"DigitOneShort", "AB1", msg::kAlphabet, ""},
        SecretCase{"DigitEightNine", "AAAAAAAA8AAAAAA9", msg::kAlphabet, ""},
        SecretCase{"Hyphen", "AAAA-AAAA-AAAA-AAAA", msg::kAlphabet, ""},
        SecretCase{"InvalidUtf8", "AAAAAAAAAAAAAAAA\xff", msg::kAlphabet, ""},
        SecretCase{"SixteenChars", "GEZDGNBVGY3TQOJQ", "", "GEZDGNBVGY3TQOJQ"},
        SecretCase{"LowerGroupsPadded", "gezd gnbv gy3t qojq gezd gnbv gy3t qojq====", "", kRfcKey},
        SecretCase{"TabNewlineNoBreak",
                   "GEZD\tGNBV\nGY3T\u00a0QOJQ\u2003GEZD\u202fGNBV\r\nGY3TQOJQ", "", kRfcKey},
        SecretCase{"PaddingInMiddle", "GEZDGNBV=GY3TQOJQ", "", "GEZDGNBVGY3TQOJQ"},
        // Full upper-casing: the sharp s becomes "SS", the long s "S".
        SecretCase{"SharpS", "AAAAAAAAAAAAAA\u00df", "", "AAAAAAAAAAAAAASS"},
        SecretCase{"LongS", "AAAAAAAAAAAAAAA\u017f", "", "AAAAAAAAAAAAAAAS"},
        // Lengths modulo 8: 17 → 16 (last character dropped), pad bits cleared.
        SecretCase{"SeventeenDropsLast", "AAAAAAAAAAAAAAAAB", "", "AAAAAAAAAAAAAAAA"},
        SecretCase{"EighteenClearsTwoBits", "AAAAAAAAAAAAAAAAAD", "", "AAAAAAAAAAAAAAAAAA"},
        SecretCase{"NineteenDropsAndClears", "AAAAAAAAAAAAAAAAABZ", "", "AAAAAAAAAAAAAAAAAA"},
        SecretCase{"TwentyClearsFour", "AAAAAAAAAAAAAAAAAAAP", "", "AAAAAAAAAAAAAAAAAAAA"},
        SecretCase{"TwentyOneClearsOne", "AAAAAAAAAAAAAAAAAAAAB", "", "AAAAAAAAAAAAAAAAAAAAA"},
        SecretCase{"TwentyTwoDropsAndClears", "AAAAAAAAAAAAAAAAAAAAAB", "",
                   "AAAAAAAAAAAAAAAAAAAAA"},
        SecretCase{"TwentyThreeClearsThree", "AAAAAAAAAAAAAAAAAAAAAAH", "",
                   "AAAAAAAAAAAAAAAAAAAAAAA"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Base32, NotCanonicalWhenLowerCasePaddedOrSpaced) {
  for (std::string_view s : {"gezdgnbvgy3tqojq", "GEZDGNBVGY3TQOJQ=", "GEZD GNBV GY3T QOJQ"}) {
    EXPECT_TRUE(checkSecret(s).ok) << s;
    EXPECT_FALSE(isCanonicalSecret(s)) << s;
  }
  EXPECT_FALSE(isCanonicalSecret("AAAAAAAAAAAAAAAAB"));  // 17 characters
}

TEST(Base32, EncodesAndDecodesRfcKey) {
  const std::string ascii = "12345678901234567890";
  const std::vector<std::uint8_t> bytes(ascii.begin(), ascii.end());
  EXPECT_EQ(encodeBase32(bytes), kRfcKey);
  EXPECT_EQ(decodeBase32(kRfcKey), bytes);
  EXPECT_EQ(encodeBase32(std::vector<std::uint8_t>{}), "");
  // RFC 4648 section 10 vectors, without padding.
  const std::string foobar = "foobar";
  const std::vector<std::uint8_t> f(foobar.begin(), foobar.end());
  EXPECT_EQ(encodeBase32(f), "MZXW6YTBOI");
  EXPECT_EQ(encodeBase32(f.data(), 1), "MY");
  EXPECT_EQ(encodeBase32(f.data(), 4), "MZXW6YQ");
}

TEST(Base32, NineBytesAreTooShortTenAreEnough) {
  const std::vector<std::uint8_t> nine(9, 0xA5), ten(10, 0xA5);
  EXPECT_EQ(encodeBase32(nine).size(), 15u);
  EXPECT_EQ(checkSecret(encodeBase32(nine)).why, msg::kShortSecret);
  EXPECT_EQ(encodeBase32(ten).size(), 16u);
  EXPECT_TRUE(isCanonicalSecret(encodeBase32(ten)));
}

TEST(Base32, DecodeRefusesCharactersOutsideAlphabet) {
  EXPECT_THROW((void)decodeBase32("AAAAAAAA1AAAAAAA"), std::invalid_argument);
  EXPECT_THROW((void)decodeBase32("aaaaaaaaaaaaaaaa"), std::invalid_argument);
}

}  // namespace
}  // namespace qiro
