#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace qiro {
namespace {

std::string asText(const SecureBytes& bytes) { return {bytes.begin(), bytes.end()}; }

struct Base64Case {
  const char* text;
  std::optional<std::string> strict;  // nullopt: refused
  std::optional<std::string> forgiving;
};

TEST(Base64, DecodesUnderEachPaddingRule) {
  const std::optional<std::string> refused;
  const Base64Case cases[] = {
      {"+/+/", std::string("\xfb\xff\xbf", 3), std::string("\xfb\xff\xbf", 3)},
      {"aGk=", "hi", "hi"},
      {"aGk", "hi", "hi"},  // padding optional
      {"aGVsbG8", "hello", "hello"},
      {"aA==", "h", "h"},
      {"aA=", "h", refused},  // strict completes the padding; forgiving keeps the "="
      {"aB", "h", "h"},       // bits beyond the last byte ignored
      {"", "", ""},
      {"a", refused, refused},  // a final group of one character
      {"aGVsb", refused, refused},
      {"aGk==", refused, refused},  // more padding than the group leaves room for
      {"aGVs=", refused, refused},
      {"aA===", refused, refused},
      {"a=A=", refused, refused},
      {"aG!k", refused, refused},
      {"aGk\n", refused, refused},
      {"-_-_", refused, refused},  // the URL-safe alphabet is the caller's to map
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& [rule, expected] : {std::pair{base64::Padding::strict, c.strict},
                                         std::pair{base64::Padding::forgiving, c.forgiving}}) {
      SecureBytes decoded;
      ASSERT_EQ(base64::decode(c.text, decoded, rule), expected.has_value());
      EXPECT_EQ(base64::decodedSize(c.text, rule).has_value(), expected.has_value());
      if (expected) {
        EXPECT_EQ(asText(decoded), *expected);
        EXPECT_EQ(base64::decodedSize(c.text, rule), expected->size());
      }
    }
  }
}

TEST(EncodeBase64, PadsAndRoundTrips) {
  const std::string text = "any carnal pleas";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::string encoded = base64::encode(data, n);
    EXPECT_EQ(encoded.size() % 4, 0U);
    for (const auto rule : {base64::Padding::forgiving, base64::Padding::strict}) {
      SecureBytes decoded;
      ASSERT_TRUE(base64::decode(encoded, decoded, rule));
      EXPECT_EQ(asText(decoded), text.substr(0, n));
    }
  }
}

}  // namespace
}  // namespace qiro
