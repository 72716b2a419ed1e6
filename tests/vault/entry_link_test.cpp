#include "vault/entry_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/user_error.h"
#include "otp/messages.h"
#include "tests/otp/setup_links.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using ::testing::HasSubstr;

using test::hotp;
using test::kKey;
using test::totp;
const std::string kConflict = "The label says Example, the issuer says example: using example.";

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
  EXPECT_EQ(test::messageOf([] { (void)entryFromLink("steam://GEZDGNBV"); }),
            otp_messages::kShortSecret);
  EXPECT_EQ(test::messageOf([] { (void)entryFromLink("steam://"); }), otp_messages::kNoSecret);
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

  EXPECT_THAT(
      [] { (void)entryFromLink(totp("a", "&encoder=steam&algorithm=SHA256")); },
      ::testing::ThrowsMessage<UserError>(HasSubstr("Steam requires SHA1 and a 30-second period")));
  // Readable link, but a key over the stored bound of 1024 characters.
  const std::string longKey(1040, 'A');
  EXPECT_THROW((void)entryFromLink("otpauth://totp/a?secret=" + longKey), UserError);
  // The largest counter a link allows is one above what an entry stores.
  EXPECT_THROW((void)entryFromLink(hotp("a", "&counter=9007199254740991")), UserError);
  EXPECT_EQ(entryFromLink(hotp("a", "&counter=9007199254740990")).counter, 9007199254740990);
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

}  // namespace
}  // namespace qiro
