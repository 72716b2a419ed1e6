#include "otp/otpauth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/user_error.h"
#include "otp/messages.h"
#include "tests/otp/setup_links.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

namespace msg = otp_messages;

using test::hotp;
using test::kKey;
using test::totp;

// A link padded to an exact length (UTF-16 units) with an ignored parameter.
std::string linkOfLength(std::size_t length) {
  std::string link = totp("A", "&x=");
  link.append(length - link.size(), 'x');
  return link;
}

// The same, made of two-byte characters: length counts UTF-16 units, not bytes.
std::string wideLinkOfLength(std::size_t length) {
  std::string link = totp("A", "&x=");
  for (std::size_t n = link.size(); n < length; ++n) link += "\u00e9";
  return link;
}

struct RefusedLink {
  const char* name;
  std::string link;
  std::string_view why;
};

class RefusedLinks : public ::testing::TestWithParam<RefusedLink> {};

TEST_P(RefusedLinks, FailWithTheFirstFailedCheck) {
  const auto r = parseOtpauthLink(GetParam().link);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.why, GetParam().why);
  EXPECT_EQ(test::messageOf([&] { (void)readSetupLink(GetParam().link); }), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Links, RefusedLinks,
    ::testing::Values(
        RefusedLink{"Empty", "", msg::kNotOtp},
        RefusedLink{"OtherScheme", "https://example.com/?secret=GEZDGNBVGY3TQOJQ", msg::kNotOtp},
        RefusedLink{"NoSlashAfterType", "otpauth://totp?secret=GEZDGNBVGY3TQOJQ", msg::kNotOtp},
        RefusedLink{"UnknownType", "otpauth://sotp/A?secret=GEZDGNBVGY3TQOJQ", msg::kNotOtp},
        RefusedLink{"Fragment", totp("A", "#top"), msg::kNotOtp},
        RefusedLink{"FragmentInLabel", "otpauth://totp/A#b?secret=GEZDGNBVGY3TQOJQ", msg::kNotOtp},
        RefusedLink{"BadPercentInLabel", totp("%ZZ", ""), msg::kNotOtp},
        RefusedLink{"CutPercentInLabel", "otpauth://totp/A%2", msg::kNotOtp},
        RefusedLink{"LabelNotUtf8", totp("%E2%82", ""), msg::kNotOtp},
        RefusedLink{"LabelEncodedSurrogate", totp("%ED%A0%80", ""), msg::kNotOtp},
        RefusedLink{"MigrationLink", "otpauth-migration://offline?data=CjEKCkhlbGxvId6tvu8",
                    msg::kNotOtp},
        RefusedLink{"TooLong", linkOfLength(2049), msg::kLinkTooLong},
        RefusedLink{"TooLongWide", wideLinkOfLength(2049), msg::kLinkTooLong},
        RefusedLink{"TooLongBeforeGrammar", std::string(2049, 'x'), msg::kLinkTooLong},
        RefusedLink{"NoQuery", "otpauth://totp/A", msg::kNoSecret},
        RefusedLink{"EmptySecret", "otpauth://totp/A?secret=&issuer=B", msg::kNoSecret},
        RefusedLink{"SecretOnlySpaces", "otpauth://totp/A?secret=+%20%3D", msg::kNoSecret},
        RefusedLink{"SecretAlphabet", "otpauth://totp/A?secret=GEZDGNBVGY3TQOJ1", msg::kAlphabet},
        RefusedLink{"SecretShort", "otpauth://totp/A?secret=GEZDGNBVGY3TQOJ", msg::kShortSecret},
        RefusedLink{"SecretBeforeParams", "otpauth://totp/A?digits=4&secret=AB1", msg::kAlphabet},
        RefusedLink{"Md5", totp("A", "&algorithm=md5"), msg::kMd5},
        RefusedLink{"Md5Dashed", totp("A", "&algorithm=Md-5"), msg::kMd5},
        RefusedLink{"Sha384", totp("A", "&algorithm=SHA384"), msg::kAlgorithm},
        RefusedLink{"EmptyAlgorithm", totp("A", "&algorithm="), msg::kAlgorithm},
        RefusedLink{"TwoDashes", totp("A", "&algorithm=SHA--1"), msg::kAlgorithm},
        RefusedLink{"AlgorithmBeforeDigits", totp("A", "&digits=4&algorithm=x"), msg::kAlgorithm},
        RefusedLink{"EmptyDigits", totp("A", "&digits="), msg::kDigits},
        RefusedLink{"FourDigits", totp("A", "&digits=4"), msg::kDigits},
        RefusedLink{"ElevenDigits", totp("A", "&digits=11"), msg::kDigits},
        RefusedLink{"FractionDigits", totp("A", "&digits=6.5"), msg::kDigits},
        RefusedLink{"WordDigits", totp("A", "&digits=six"), msg::kDigits},
        RefusedLink{"SignedHexDigits", totp("A", "&digits=-0x6"), msg::kDigits},
        RefusedLink{"InfinityDigits", totp("A", "&digits=Infinity"), msg::kDigits},
        RefusedLink{"EmptyPeriod", totp("A", "&period="), msg::kPeriod},
        RefusedLink{"ZeroPeriod", totp("A", "&period=0"), msg::kPeriod},
        RefusedLink{"PeriodTooLong", totp("A", "&period=86401"), msg::kPeriod},
        RefusedLink{"NegativeCounter", hotp("A", "&counter=-1"), msg::kCounter},
        RefusedLink{"FractionCounter", hotp("A", "&counter=1.5"), msg::kCounter},
        RefusedLink{"CounterAbove2To53", hotp("A", "&counter=9007199254740992"), msg::kCounter},
        RefusedLink{"CounterNotNumber", hotp("A", "&counter=1_000"), msg::kCounter}),
    [](const auto& p) { return std::string(p.param.name); });

struct ReadLink {
  const char* name;
  std::string link;
  std::string issuer;
  std::string account;
  EntryType type;
  EntryAlgorithm algorithm;
  int digits;
  int period;
  std::int64_t counter;
  std::optional<std::string> note;
};

class ReadLinks : public ::testing::TestWithParam<ReadLink> {};

TEST_P(ReadLinks, GiveExactlyTheLinkFields) {
  const ReadLink& c = GetParam();
  const auto r = parseOtpauthLink(c.link);
  ASSERT_TRUE(r.ok) << r.why;
  OtpLink expected;
  expected.issuer = c.issuer;
  expected.account = c.account;
  expected.secret = std::string(kKey);
  expected.code = {c.type, c.algorithm, c.digits, c.period, c.counter};
  expected.note = c.note;
  EXPECT_EQ(r.payload, expected);
}

const auto S1 = EntryAlgorithm::Sha1;
const auto TOTP = EntryType::Totp;
const auto HOTP = EntryType::Hotp;
const std::string kConflict = "The label says Example, the issuer says example: using example.";

INSTANTIATE_TEST_SUITE_P(
    Links, ReadLinks,
    ::testing::Values(
        ReadLink{"Defaults", totp("alice", ""), "", "alice", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"MatchingIssuer",
                 totp("Example:alice", "&issuer=Example"),
                 "Example",
                 "alice",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"ConflictingIssuer", totp("Example:alice", "&issuer=example"), "example", "alice",
                 TOTP, S1, 6, 30, 0, kConflict},
        ReadLink{"IssuerOnlyInLabel",
                 totp("Example%3A%20alice", ""),
                 "Example",
                 "alice",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"IssuerOnlyInParam",
                 totp("alice", "&issuer=%20Example%20"),
                 "Example",
                 "alice",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"EmptyIssuerParamKeepsLabel",
                 totp("Example:alice", "&issuer=+"),
                 "Example",
                 "alice",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"TwoColons", totp("A:b:c", ""), "A", "b:c", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"SlashInLabel", totp("a/b", ""), "", "a/b", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"EmptyLabel", totp("", ""), "", "", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"PlusInLabelAndIssuer", totp("a+b:c+d", "&issuer=a+b"), "a b", "c+d", TOTP, S1, 6,
                 30, 0, "The label says a+b, the issuer says a b: using a b."},
        ReadLink{"Utf8Label",
                 totp("Caf%C3%A9:j%C3%B6rg", "&issuer=Caf%C3%A9"),
                 "Caf\u00e9",
                 "j\u00f6rg",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"BadQueryEscapesKept",
                 totp("a", "&issuer=%ZZ%FF"),
                 "%ZZ\ufffd",
                 "a",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"UpperCaseSchemeAndType",
                 "OTPAUTH://HOTP/a?secret=" + std::string(kKey) + "&counter=7",
                 "",
                 "a",
                 HOTP,
                 S1,
                 6,
                 30,
                 7,
                 {}},
        ReadLink{"EmptyCounter", hotp("a", "&counter="), "", "a", HOTP, S1, 6, 30, 0, {}},
        ReadLink{"HexCounter", hotp("a", "&counter=0x10"), "", "a", HOTP, S1, 6, 30, 16, {}},
        ReadLink{"LargestCounter",
                 hotp("a", "&counter=9007199254740991"),
                 "",
                 "a",
                 HOTP,
                 S1,
                 6,
                 30,
                 9007199254740991,
                 {}},
        ReadLink{"TotpIgnoresCounter", totp("a", "&counter=-1"), "", "a", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"Sha256Dashed",
                 totp("a", "&algorithm=sha-256"),
                 "",
                 "a",
                 TOTP,
                 EntryAlgorithm::Sha256,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"Sha512",
                 totp("a", "&algorithm=SHA512"),
                 "",
                 "a",
                 TOTP,
                 EntryAlgorithm::Sha512,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"NumberForms",
                 totp("a", "&digits=8.0&period=%206e1%20"),
                 "",
                 "a",
                 TOTP,
                 S1,
                 8,
                 60,
                 0,
                 {}},
        ReadLink{"PrefixedNumbers",
                 totp("a", "&digits=0b111&period=0o17"),
                 "",
                 "a",
                 TOTP,
                 S1,
                 7,
                 15,
                 0,
                 {}},
        ReadLink{"SignedDigits",
                 totp("a", "&digits=+5&period=86400"),
                 "",
                 "a",
                 TOTP,
                 S1,
                 5,
                 86400,
                 0,
                 {}},
        ReadLink{"FirstOccurrenceCounts",
                 totp("a", "&digits=7&digits=x&secret=1"),
                 "",
                 "a",
                 TOTP,
                 S1,
                 7,
                 30,
                 0,
                 {}},
        ReadLink{
            "CaseSensitiveNames", totp("a", "&Digits=x&PERIOD=0"), "", "a", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"SurroundingSpace",
                 "\u3000\n " + totp("a", "") + " \t",
                 "",
                 "a",
                 TOTP,
                 S1,
                 6,
                 30,
                 0,
                 {}},
        ReadLink{"ExactlyMaxLength", linkOfLength(2048), "", "A", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"ExactlyMaxLengthWide", wideLinkOfLength(2048), "", "A", TOTP, S1, 6, 30, 0, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LinkNumbers, ReadLikeAScriptNumber) {
  const std::pair<const char*, double> numbers[] = {
      {"", 0},      {" ", 0},     {"6", 6},      {"+6", 6},    {"6e0", 6},
      {".5", 0.5},  {"5.", 5},    {"1E3", 1000}, {"0x1F", 31}, {"0XfF", 255},
      {"0O17", 15}, {"0B101", 5}, {"007", 7},    {"-0", 0},    {"\u00a06\u2028", 6}};
  for (const auto& [text, value] : numbers) {
    const auto n = readLinkNumber(text);
    ASSERT_TRUE(n) << text;
    EXPECT_EQ(*n, value) << text;
  }
  for (const char* text : {"x", "0x", "0b2", "0o8", "1e", "e5", ".", "+", "1 2", "--1", "+0x1",
                           "1,5", "6px", "inf", "NaN", "1_000", "0x1p3"}) {
    EXPECT_FALSE(readLinkNumber(text)) << text;
  }
}

TEST(SetupLinks, SteamFormsAndEncoder) {
  const OtpLink steam = readSetupLink(" steam://gezd gnbv gy3t qojq gezd gnbv gy3t qojq\n");
  EXPECT_EQ(steam.code.type, EntryType::Steam);
  EXPECT_EQ(steam.secret, kKey);
  EXPECT_EQ(steam.issuer, "");
  EXPECT_EQ(steam.code, (CodeParams{EntryType::Steam}));
  const OtpLink fromHotp = readSetupLink(hotp("a", "&counter=3&encoder=steam"));
  EXPECT_EQ(fromHotp.code, (CodeParams{EntryType::Steam}));
  EXPECT_EQ(readSetupLink(writeOtpauthLink(fromHotp)).code, fromHotp.code);
  const OtpLink other = readSetupLink(totp("a", "&encoder=Steam"));
  EXPECT_EQ(other.code.type, EntryType::Totp);
  EXPECT_EQ(other.encoder, "Steam");
  for (const auto& [link, why] :
       {std::pair{"steam://GEZDGNBV", msg::kShortSecret}, std::pair{"steam://", msg::kNoSecret}}) {
    // Captured by name: clang before 16 cannot capture a structured binding.
    EXPECT_EQ(test::messageOf([&link = link] { (void)readSetupLink(link); }), why) << link;
  }
}

OtpLink sampleLink(EntryType type, std::string issuer, std::string account) {
  OtpLink link;
  link.issuer = std::move(issuer);
  link.account = std::move(account);
  link.secret = std::string(kKey);
  link.code = {type, EntryAlgorithm::Sha256, 8, 60, 0};
  if (type == EntryType::Steam) link.code.algorithm = EntryAlgorithm::Sha1, link.code.period = 30;
  if (type == EntryType::Hotp) link.code.counter = 42;
  return link;
}

TEST(WriteLink, ExactEncoding) {
  EXPECT_EQ(writeOtpauthLink(sampleLink(EntryType::Totp, "ACME Co", "alice@example.com")),
            "otpauth://totp/ACME%20Co%3Aalice%40example.com?secret=" + std::string(kKey) +
                "&issuer=ACME+Co&algorithm=SHA256&digits=8&period=60");
  EXPECT_EQ(writeOtpauthLink(sampleLink(EntryType::Hotp, "", "a!~*'()b \u00e9")),
            "otpauth://hotp/a!~*'()b%20%C3%A9?secret=" + std::string(kKey) +
                "&issuer=&algorithm=SHA256&digits=8&period=60&counter=42");
  EXPECT_EQ(writeOtpauthLink(sampleLink(EntryType::Steam, "x*y-._~+&=", "z")),
            "otpauth://totp/x*y-._~%2B%26%3D%3Az?secret=" + std::string(kKey) +
                "&issuer=x*y-._%7E%2B%26%3D&algorithm=SHA1&digits=8&period=30&encoder=steam");
}

TEST(WriteLink, RefusesTextThatIsNotUtf8) {
  OtpLink link = sampleLink(EntryType::Totp, "A", "b");
  link.account = "\xed\xa0\x80";  // a lone surrogate in UTF-8 form
  EXPECT_THROW((void)writeOtpauthLink(link), UserError);
  link.account = "b";
  link.issuer = "\xff";
  EXPECT_THROW((void)writeOtpauthLink(link), UserError);
}

}  // namespace
}  // namespace qiro
