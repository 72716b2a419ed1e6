#include "otp/otpauth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "otp/messages.h"
#include "base/user_error.h"

namespace qiro {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kKey = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string totp(std::string_view label, std::string_view query) {
  return "otpauth://totp/" + std::string(label) + "?secret=" + std::string(kKey) +
         std::string(query);
}
std::string hotp(std::string_view label, std::string_view query) {
  return "otpauth://hotp/" + std::string(label) + "?secret=" + std::string(kKey) +
         std::string(query);
}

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
  EXPECT_EQ(r.why, otpMessage(GetParam().why));
  try {
    (void)entryFromLink(GetParam().link);
    ADD_FAILURE() << "entryFromLink accepted " << GetParam().link;
  } catch (const UserError& e) {
    EXPECT_EQ(e.what(), otpMessage(GetParam().why));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, RefusedLinks,
    ::testing::Values(
        RefusedLink{"Empty", "", "notOtp"},
        RefusedLink{"OtherScheme", "https://example.com/?secret=GEZDGNBVGY3TQOJQ", "notOtp"},
        RefusedLink{"NoSlashAfterType", "otpauth://totp?secret=GEZDGNBVGY3TQOJQ", "notOtp"},
        RefusedLink{"UnknownType", "otpauth://sotp/A?secret=GEZDGNBVGY3TQOJQ", "notOtp"},
        RefusedLink{"Fragment", totp("A", "#top"), "notOtp"},
        RefusedLink{"FragmentInLabel", "otpauth://totp/A#b?secret=GEZDGNBVGY3TQOJQ", "notOtp"},
        RefusedLink{"BadPercentInLabel", totp("%ZZ", ""), "notOtp"},
        RefusedLink{"CutPercentInLabel", "otpauth://totp/A%2", "notOtp"},
        RefusedLink{"LabelNotUtf8", totp("%E2%82", ""), "notOtp"},
        RefusedLink{"LabelEncodedSurrogate", totp("%ED%A0%80", ""), "notOtp"},
        RefusedLink{"MigrationLink", "otpauth-migration://offline?data=CjEKCkhlbGxvId6tvu8", "notOtp"},
        RefusedLink{"TooLong", linkOfLength(2049), "long"},
        RefusedLink{"TooLongWide", wideLinkOfLength(2049), "long"},
        RefusedLink{"TooLongBeforeGrammar", std::string(2049, 'x'), "long"},
        RefusedLink{"NoQuery", "otpauth://totp/A", "noSecret"},
        RefusedLink{"EmptySecret", "otpauth://totp/A?secret=&issuer=B", "noSecret"},
        RefusedLink{"SecretOnlySpaces", "otpauth://totp/A?secret=+%20%3D", "noSecret"},
        RefusedLink{"SecretAlphabet", "otpauth://totp/A?secret=GEZDGNBVGY3TQOJ1", "alphabet"},
        RefusedLink{"SecretShort", "otpauth://totp/A?secret=GEZDGNBVGY3TQOJ", "short"},
        RefusedLink{"SecretBeforeParams", "otpauth://totp/A?digits=4&secret=AB1", "alphabet"},
        RefusedLink{"Md5", totp("A", "&algorithm=md5"), "md5"},
        RefusedLink{"Md5Dashed", totp("A", "&algorithm=Md-5"), "md5"},
        RefusedLink{"Sha384", totp("A", "&algorithm=SHA384"), "algorithm"},
        RefusedLink{"EmptyAlgorithm", totp("A", "&algorithm="), "algorithm"},
        RefusedLink{"TwoDashes", totp("A", "&algorithm=SHA--1"), "algorithm"},
        RefusedLink{"AlgorithmBeforeDigits", totp("A", "&digits=4&algorithm=x"), "algorithm"},
        RefusedLink{"EmptyDigits", totp("A", "&digits="), "digits"},
        RefusedLink{"FourDigits", totp("A", "&digits=4"), "digits"},
        RefusedLink{"ElevenDigits", totp("A", "&digits=11"), "digits"},
        RefusedLink{"FractionDigits", totp("A", "&digits=6.5"), "digits"},
        RefusedLink{"WordDigits", totp("A", "&digits=six"), "digits"},
        RefusedLink{"SignedHexDigits", totp("A", "&digits=-0x6"), "digits"},
        RefusedLink{"InfinityDigits", totp("A", "&digits=Infinity"), "digits"},
        RefusedLink{"EmptyPeriod", totp("A", "&period="), "period"},
        RefusedLink{"ZeroPeriod", totp("A", "&period=0"), "period"},
        RefusedLink{"PeriodTooLong", totp("A", "&period=86401"), "period"},
        RefusedLink{"NegativeCounter", hotp("A", "&counter=-1"), "counter"},
        RefusedLink{"FractionCounter", hotp("A", "&counter=1.5"), "counter"},
        RefusedLink{"CounterAbove2To53", hotp("A", "&counter=9007199254740992"), "counter"},
        RefusedLink{"CounterNotNumber", hotp("A", "&counter=1_000"), "counter"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ReadLink {
  const char* name;
  std::string link;
  std::string issuer;
  std::string account;
  EntryType type;
  EntryAlgorithm algorithm;
  double digits;
  double period;
  double counter;
  std::optional<std::string> note;
};

class ReadLinks : public ::testing::TestWithParam<ReadLink> {};

TEST_P(ReadLinks, GiveExactlyTheLinkFields) {
  const ReadLink& c = GetParam();
  const auto r = parseOtpauthLink(c.link);
  ASSERT_TRUE(r.ok) << r.why;
  PartialEntry expected;
  expected.issuer = c.issuer;
  expected.account = c.account;
  expected.secret = std::string(kKey);
  expected.type = c.type;
  expected.algorithm = c.algorithm;
  expected.digits = c.digits;
  expected.period = c.period;
  expected.counter = c.counter;
  expected.note = c.note;
  EXPECT_EQ(r.payload, expected);
}

const auto S1 = EntryAlgorithm::Sha1;
const auto TOTP = EntryType::Totp;
const auto HOTP = EntryType::Hotp;
const std::string kConflict =
    "The label says Example, the issuer says example: using example.";

INSTANTIATE_TEST_SUITE_P(
    Links, ReadLinks,
    ::testing::Values(
        ReadLink{"Defaults", totp("alice", ""), "", "alice", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"MatchingIssuer", totp("Example:alice", "&issuer=Example"), "Example",
                 "alice", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"ConflictingIssuer", totp("Example:alice", "&issuer=example"), "example",
                 "alice", TOTP, S1, 6, 30, 0, kConflict},
        ReadLink{"IssuerOnlyInLabel", totp("Example%3A%20alice", ""), "Example", "alice", TOTP,
                 S1, 6, 30, 0, {}},
        ReadLink{"IssuerOnlyInParam", totp("alice", "&issuer=%20Example%20"), "Example",
                 "alice", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"EmptyIssuerParamKeepsLabel", totp("Example:alice", "&issuer=+"), "Example",
                 "alice", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"TwoColons", totp("A:b:c", ""), "A", "b:c", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"SlashInLabel", totp("a/b", ""), "", "a/b", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"EmptyLabel", totp("", ""), "", "", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"PlusInLabelAndIssuer", totp("a+b:c+d", "&issuer=a+b"), "a b", "c+d", TOTP,
                 S1, 6, 30, 0, "The label says a+b, the issuer says a b: using a b."},
        ReadLink{"Utf8Label", totp("Caf%C3%A9:j%C3%B6rg", "&issuer=Caf%C3%A9"),
                 "Caf\u00e9", "j\u00f6rg", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"BadQueryEscapesKept", totp("a", "&issuer=%ZZ%FF"), "%ZZ\ufffd", "a", TOTP,
                 S1, 6, 30, 0, {}},
        ReadLink{"UpperCaseSchemeAndType",
                 "OTPAUTH://HOTP/a?secret=" + std::string(kKey) + "&counter=7", "", "a", HOTP,
                 S1, 6, 30, 7, {}},
        ReadLink{"EmptyCounter", hotp("a", "&counter="), "", "a", HOTP, S1, 6, 30, 0, {}},
        ReadLink{"HexCounter", hotp("a", "&counter=0x10"), "", "a", HOTP, S1, 6, 30, 16, {}},
        ReadLink{"LargestCounter", hotp("a", "&counter=9007199254740991"), "", "a", HOTP, S1, 6,
                 30, 9007199254740991.0, {}},
        ReadLink{"TotpIgnoresCounter", totp("a", "&counter=-1"), "", "a", TOTP, S1, 6, 30, 0,
                 {}},
        ReadLink{"Sha256Dashed", totp("a", "&algorithm=sha-256"), "", "a", TOTP,
                 EntryAlgorithm::Sha256, 6, 30, 0, {}},
        ReadLink{"Sha512", totp("a", "&algorithm=SHA512"), "", "a", TOTP,
                 EntryAlgorithm::Sha512, 6, 30, 0, {}},
        ReadLink{"NumberForms", totp("a", "&digits=8.0&period=%206e1%20"), "", "a", TOTP, S1, 8,
                 60, 0, {}},
        ReadLink{"PrefixedNumbers", totp("a", "&digits=0b111&period=0o17"), "", "a", TOTP, S1, 7,
                 15, 0, {}},
        ReadLink{"SignedDigits", totp("a", "&digits=+5&period=86400"), "", "a", TOTP, S1, 5,
                 86400, 0, {}},
        ReadLink{"FirstOccurrenceCounts", totp("a", "&digits=7&digits=x&secret=1"), "", "a",
                 TOTP, S1, 7, 30, 0, {}},
        ReadLink{"CaseSensitiveNames", totp("a", "&Digits=x&PERIOD=0"), "", "a", TOTP, S1, 6,
                 30, 0, {}},
        ReadLink{"SurroundingSpace", "\u3000\n " + totp("a", "") + " \t", "", "a", TOTP, S1, 6,
                 30, 0, {}},
        ReadLink{"ExactlyMaxLength", linkOfLength(2048), "", "A", TOTP, S1, 6, 30, 0, {}},
        ReadLink{"ExactlyMaxLengthWide", wideLinkOfLength(2048), "", "A", TOTP, S1, 6, 30, 0,
                 {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LinkNumbers, ReadLikeAScriptNumber) {
  const std::pair<const char*, double> numbers[] = {
      {"", 0},       {" ", 0},     {"6", 6},     {"+6", 6},    {"6e0", 6},   {".5", 0.5},
      {"5.", 5},     {"1E3", 1000}, {"0x1F", 31}, {"0XfF", 255}, {"0O17", 15}, {"0B101", 5},
      {"007", 7},    {"-0", 0},    {"\u00a06\u2028", 6}};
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

TEST(EntryFromLink, SteamLinks) {
  const Entry e = entryFromLink("steam://gezd gnbv gy3t qojq gezd gnbv gy3t qojq");
  EXPECT_EQ(e.type, EntryType::Steam);
  EXPECT_EQ(e.secret, kKey);
  EXPECT_EQ(e.issuer, "");
  EXPECT_EQ(e.account, "");
  EXPECT_EQ(e.algorithm, EntryAlgorithm::Sha1);
  EXPECT_EQ(e.digits, 6);
  EXPECT_EQ(e.period, 30);
  EXPECT_EQ(e.counter, 0);
  EXPECT_TRUE(isUuid(e.id));
  try {
    (void)entryFromLink("steam://GEZDGNBV");
    ADD_FAILURE();
  } catch (const UserError& err) {
    EXPECT_EQ(err.what(), otpMessage("short"));
  }
  try {
    (void)entryFromLink("steam://");
    ADD_FAILURE();
  } catch (const UserError& err) {
    EXPECT_EQ(err.what(), otpMessage("noSecret"));
  }
}

TEST(EntryFromLink, CompletesAndValidates) {
  // A 17-character key is canonicalised; the conflict note lands in the entry.
  const Entry e = entryFromLink(
      "otpauth://totp/Example:alice?secret=GEZDGNBVGY3TQOJQA&issuer=example&digits=8");
  EXPECT_EQ(e.secret, "GEZDGNBVGY3TQOJQ");
  EXPECT_EQ(e.issuer, "example");
  EXPECT_EQ(e.account, "alice");
  EXPECT_EQ(e.digits, 8);
  EXPECT_EQ(e.note, kConflict);
  EXPECT_EQ(entryFromLink(totp("a", "")).note, "");

  const Entry steam = entryFromLink(hotp("a", "&counter=3&encoder=steam"));
  EXPECT_EQ(steam.type, EntryType::Steam);
  EXPECT_EQ(entryFromLink(totp("a", "&encoder=Steam")).type, EntryType::Totp);

  EXPECT_THAT([] { (void)entryFromLink(totp("a", "&encoder=steam&algorithm=SHA256")); },
              ::testing::ThrowsMessage<UserError>(
                  HasSubstr("Steam requires SHA1 and a 30-second period")));
  // Readable link, but a key over the stored bound of 1024 characters.
  const std::string longKey(1040, 'A');
  EXPECT_THROW((void)entryFromLink("otpauth://totp/a?secret=" + longKey), UserError);
  // The largest counter a link allows is one above what an entry stores.
  EXPECT_THROW((void)entryFromLink(hotp("a", "&counter=9007199254740991")), UserError);
  EXPECT_EQ(entryFromLink(hotp("a", "&counter=9007199254740990")).counter,
            9007199254740990);
}

Entry sampleEntry(EntryType type, std::string issuer, std::string account) {
  PartialEntry p;
  p.secret = std::string(kKey);
  p.type = type;
  p.issuer = std::move(issuer);
  p.account = std::move(account);
  p.algorithm = EntryAlgorithm::Sha256;
  p.digits = 8;
  p.period = 60;
  if (type == EntryType::Steam) p.algorithm = EntryAlgorithm::Sha1, p.period = 30;
  if (type == EntryType::Hotp) p.counter = 42;
  p.alias = "nick";
  p.note = "recovery 1234";
  p.tags = std::vector<std::string>{"work"};
  p.favorite = true;
  return makeEntry(p);
}

TEST(BuildLink, ExactEncoding) {
  EXPECT_EQ(buildOtpauthLink(sampleEntry(EntryType::Totp, "ACME Co", "alice@example.com")),
            "otpauth://totp/ACME%20Co%3Aalice%40example.com?secret=" + std::string(kKey) +
                "&issuer=ACME+Co&algorithm=SHA256&digits=8&period=60");
  EXPECT_EQ(buildOtpauthLink(sampleEntry(EntryType::Hotp, "", "a!~*'()b \u00e9")),
            "otpauth://hotp/a!~*'()b%20%C3%A9?secret=" + std::string(kKey) +
                "&issuer=&algorithm=SHA256&digits=8&period=60&counter=42");
  EXPECT_EQ(buildOtpauthLink(sampleEntry(EntryType::Steam, "x*y-._~+&=", "z")),
            "otpauth://totp/x*y-._~%2B%26%3D%3Az?secret=" + std::string(kKey) +
                "&issuer=x*y-._%7E%2B%26%3D&algorithm=SHA1&digits=8&period=30&encoder=steam");
}

TEST(BuildLink, RoundTripKeepsTheSetup) {
  for (const Entry& e :
       {sampleEntry(EntryType::Totp, "ACME Co", "alice@example.com"),
        sampleEntry(EntryType::Hotp, "", "bob"), sampleEntry(EntryType::Steam, "Steam", "c"),
        sampleEntry(EntryType::Totp, "\u00c9cole+%20", "\u2603 & = ? # /")}) {
    const Entry back = entryFromLink(buildOtpauthLink(e));
    EXPECT_EQ(back.issuer, e.issuer);
    EXPECT_EQ(back.account, e.account);
    EXPECT_TRUE(sameSecret(back, e));
    EXPECT_EQ(back.counter, e.counter);
    EXPECT_EQ(back.note, "");  // never written into a link
    EXPECT_FALSE(back.alias);
    EXPECT_TRUE(back.tags.empty());
  }
}

TEST(BuildLink, ColonInIssuerBecomesAConflict) {
  const Entry back = entryFromLink(buildOtpauthLink(sampleEntry(EntryType::Totp, "A:B", "c")));
  EXPECT_EQ(back.issuer, "A:B");
  EXPECT_EQ(back.account, "B:c");
  EXPECT_EQ(back.note, "The label says A, the issuer says A:B: using A:B.");
}

TEST(BuildLink, RefusesTextThatIsNotUtf8) {
  Entry e = sampleEntry(EntryType::Totp, "A", "b");
  e.account = "\xed\xa0\x80";  // a lone surrogate in UTF-8 form
  EXPECT_THROW((void)buildOtpauthLink(e), UserError);
}

}  // namespace
}  // namespace qiro
