#include "transfer/migration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/user_error.h"
#include "otp/messages.h"
#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer_support.h"

namespace qiro {
namespace {

using test::GoogleAccount;
using test::GoogleBatch;
using test::googleLink;
using test::googlePayload;

const std::string kSecret = "3JSFXIXSWLTZV6Z7MDHT4EAYOQBKPP7S";
const std::string kCut(migration_messages::kCut);
const std::string kMany(migration_messages::kTooMany);
const std::string kNotOtp(otp_messages::kNotOtp);
const std::string kNoAccounts(migration_messages::kNoAccounts);

GoogleAccount account(std::string name = "Example:alice") {
  GoogleAccount a;
  a.secretBase32 = kSecret;
  a.name = std::move(name);
  return a;
}

std::string parseError(const std::string& text) {
  return test::messageOf([&] { (void)parseImport(text); });
}

TEST(MigrationMessages, HoldTheirTexts) {
  EXPECT_EQ(kCut, "Couldn\u2019t read this export: it may be cut off. Copy it again.");
  EXPECT_EQ(kMany, "This export has more than 200 codes.");
  EXPECT_EQ(kNoAccounts, "This Google Authenticator export holds no accounts.");
}

TEST(ReadMigrationLink, ReadsEveryCanonicalAccountItCanCarry) {
  const auto text = googleLink(googlePayload(test::canonicalGoogleAccounts()));
  test::expectCanonical(parseImport(text),
                        {.account = test::googleCarries, .favorite = false, .note = false});
}

TEST(ReadMigrationLink, ReadsUrlSafeBase64WithoutPaddingAsTheStandardForm) {
  const std::string payload =
      googlePayload({account("a:b"), account("c:d?")}, GoogleBatch{1, 0, 7});
  std::string b64 =
      base64::encode(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  ASSERT_NE(b64.find_first_of("+/="), std::string::npos);
  std::string urlSafe = b64;
  for (char& c : urlSafe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (urlSafe.back() == '=') urlSafe.pop_back();

  std::string spaced;  // each "+" became a space on the way
  for (char c : b64) spaced += c == '+' ? std::string("%20") : std::string(1, c);

  const auto standard = readMigrationLink(googleLink(payload));
  const auto safe =
      readMigrationLink("otpauth-migration://OffLine?x=1&data=" + urlSafe + "&data=AA");
  const auto fromSpaces = readMigrationLink("otpauth-migration://offline?data=" + spaced);
  ASSERT_TRUE(standard.ok) << standard.why;
  ASSERT_TRUE(safe.ok) << safe.why;
  ASSERT_TRUE(fromSpaces.ok) << fromSpaces.why;
  EXPECT_EQ(safe.payload.entries, standard.payload.entries);
  EXPECT_EQ(fromSpaces.payload.entries, standard.payload.entries);
  const auto padded = readMigrationLink("\u3000 " + googleLink(payload) + "\r\n");
  ASSERT_TRUE(padded.ok) << padded.why;
  EXPECT_EQ(padded.payload.entries, standard.payload.entries);
  EXPECT_EQ(safe.payload.batch.id, 7);
}

TEST(ReadMigrationLink, RefusesLinksItCannotRead) {
  const std::string valid = googleLink(googlePayload({account()}));
  const std::string data = valid.substr(valid.find("data=") + 5);
  const std::string payload = googlePayload({account()});
  const std::string cutPayload = payload.substr(0, payload.size() - 12);  // inside the account
  std::string brokenAccount;  // an account message whose own field runs past its end
  {
    test::ProtoWriter w;
    w.bytes(1, std::string("\x0a\x40", 2));
    brokenAccount = w.str();
  }
  std::string tooBig;  // 65537 payload bytes
  {
    test::ProtoWriter w;
    w.bytes(9, std::string(65537 - 4, 'x'));
    tooBig = w.str();
  }
  ASSERT_EQ(tooBig.size(), 65537U);
  struct Case {
    std::string line;
    std::string why;
  };
  const Case cases[] = {
      {std::string(131073, 'x'), kCut},  // the length comes before anything else
      {"otpauth-migration://offline?" + std::string(131073 - 28, 'A'), kCut},
      {"otpauth-migration://offline?other=1", kNotOtp},
      {"otpauth-migration://offline?xdata=" + data, kNotOtp},
      {"otpauth-migration://online?data=" + data, kNotOtp},
      {"otpauth-migration:offline?data=" + data, kNotOtp},
      {"OTPAUTH-MIGRATION://offline?data=" + data, kNotOtp},
      {"otpauth-migration://offline?data=%ZZ", kNotOtp},
      {"otpauth-migration://offline?data=", kCut},
      {"otpauth-migration://offline?data=AB*D", kCut},
      {"otpauth-migration://offline?data=A", kCut},
      {googleLink(tooBig), kCut},
      {googleLink(cutPayload), kCut},
      {googleLink(brokenAccount), kCut},
      {googleLink(std::string("\x0b", 1)), kCut},  // a group wire type
      // Only a version field (Google's own empty transfer), and only a batch field.
      {"otpauth-migration://offline?data=EAE%3D", kNoAccounts},
      {googleLink(googlePayload({}, GoogleBatch{1, 0, 7})), kNoAccounts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    const auto r = readMigrationLink(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, c.why);
  }
}

TEST(ReadMigrationLink, ReadsTwoHundredAccountsAndRefusesMore) {
  std::vector<GoogleAccount> accounts(200, account());
  const auto r200 = readMigrationLink(googleLink(googlePayload(accounts)));
  ASSERT_TRUE(r200.ok) << r200.why;
  EXPECT_EQ(r200.payload.entries.size(), 200U);
  accounts.push_back(account());
  const auto r201 = readMigrationLink(googleLink(googlePayload(accounts)));
  EXPECT_FALSE(r201.ok);
  EXPECT_EQ(r201.why, kMany);
}

TEST(ReadMigrationLink, MapsAccountFields) {
  struct Case {
    const char* what;
    GoogleAccount in;
    std::string issuer, account;
    EntryType type;
    EntryAlgorithm algorithm;
    double digits, counter;
  };
  const auto with = [](GoogleAccount a, auto change) {
    change(a);
    return a;
  };
  const Case cases[] = {
      {"defaults", with(account(), [](auto& a) { a.algorithm = 0, a.digits = 0, a.type = 0; }),
       "Example", "alice", EntryType::Totp, EntryAlgorithm::Sha1, 6, 0},
      {"8 digits, SHA256", with(account(), [](auto& a) { a.digits = 2, a.algorithm = 2; }),
       "Example", "alice", EntryType::Totp, EntryAlgorithm::Sha256, 8, 0},
      {"hotp keeps its counter",
       with(account(), [](auto& a) { a.type = 1, a.counter = 5, a.algorithm = 3; }), "Example",
       "alice", EntryType::Hotp, EntryAlgorithm::Sha512, 6, 5},
      {"totp drops the counter", with(account(), [](auto& a) { a.type = 2, a.counter = 5; }),
       "Example", "alice", EntryType::Totp, EntryAlgorithm::Sha1, 6, 0},
      {"issuer field wins", with(account(" Label : bob "), [](auto& a) { a.issuer = " Field "; }),
       "Field", "bob", EntryType::Totp, EntryAlgorithm::Sha1, 6, 0},
      {"first colon splits", account(" Site : a:b "), "Site", "a:b", EntryType::Totp,
       EntryAlgorithm::Sha1, 6, 0},
      {"no colon", account("  just me "), "", "just me", EntryType::Totp, EntryAlgorithm::Sha1, 6,
       0},
      {"no names", account(""), "", "", EntryType::Totp, EntryAlgorithm::Sha1, 6, 0},
      {"invalid UTF-8", account("S\xFFte:x"), "S\uFFFDte", "x", EntryType::Totp,
       EntryAlgorithm::Sha1, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = readMigrationLink(googleLink(googlePayload({c.in})));
    ASSERT_TRUE(r.ok) << r.why;
    ASSERT_TRUE(r.payload.skipped.empty()) << r.payload.skipped.front();
    ASSERT_EQ(r.payload.entries.size(), 1U);
    const PartialEntry& e = r.payload.entries.front();
    EXPECT_EQ(e.issuer, c.issuer);
    EXPECT_EQ(e.account, c.account);
    EXPECT_EQ(e.secret, kSecret);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.algorithm, c.algorithm);
    EXPECT_EQ(e.digits, c.digits);
    EXPECT_EQ(e.period, 30);
    EXPECT_EQ(e.counter, c.counter);
    EXPECT_FALSE(e.note);
  }
}

TEST(ReadMigrationLink, NamesEachAccountItCannotCarryOver) {
  const auto with = [](GoogleAccount a, auto change) {
    change(a);
    return a;
  };
  struct Case {
    GoogleAccount in;
    std::string skipped;
  };
  const Case cases[] = {
      {with(account(), [](auto& a) { a.algorithm = 4; }),
       "Example: " + std::string(otp_messages::kMd5)},
      {with(account("alice"), [](auto& a) { a.algorithm = 5; }),
       "alice: " + std::string(otp_messages::kAlgorithm)},
      {with(account(""), [](auto& a) { a.digits = 3; }),
       "An entry: " + std::string(otp_messages::kDigits)},
      {with(account(), [](auto& a) { a.type = 3; }), "Example: " + kNotOtp},
      {with(account(), [](auto& a) { a.type = 1, a.counter = 9007199254740992ULL; }),
       "Example: " + kNotOtp},
      {with(account(), [](auto& a) { a.secretBase32.clear(); }),
       "Example: This link has no secret."},
      {with(account(), [](auto& a) { a.secretBase32 = "GEZDGNBVGY3TQOI"; }),  // 9 bytes
       "Example: The secret is too short (under 80 bits)."},
      {with(account("x:y"),
            [](auto& a) {
              a.issuer = "Named";
              a.algorithm = 4;
              a.digits = 9;
            }),
       "Named: " + std::string(otp_messages::kMd5)},  // the first failed check only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skipped);
    const auto r = readMigrationLink(googleLink(googlePayload({account("ok:fine"), c.in})));
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.payload.entries.size(), 1U);
    EXPECT_EQ(r.payload.skipped, std::vector<std::string>{c.skipped});
  }
}

TEST(ReadMigrationLink, ReadsLengthDelimitedNumberFieldsAsAbsent) {
  test::ProtoWriter a;
  const auto key = decodeBase32(kSecret);
  a.bytes(1, std::string(key.begin(), key.end()));
  a.bytes(4, "x");  // algorithm sent as bytes: the default
  a.number(4, 4);   // later occurrences do not count
  test::ProtoWriter p;
  p.bytes(1, a.str());
  const auto r = readMigrationLink(googleLink(p.str()));
  ASSERT_TRUE(r.ok) << r.why;
  ASSERT_EQ(r.payload.entries.size(), 1U);
  EXPECT_EQ(r.payload.entries[0].algorithm, EntryAlgorithm::Sha1);
}

// --- Batches, checked over all lines of one import ---

std::string part(std::uint64_t size, std::uint64_t index, std::uint64_t id, std::string name) {
  return googleLink(googlePayload({account(std::move(name))}, GoogleBatch{size, index, id}));
}

TEST(GoogleBatches, AcceptCompleteBatchesInAnyOrder) {
  const std::string text = part(3, 2, 42, "c:3") + "\n" + part(2, 0, 7, "x:1") + "\n" +
                           part(3, 0, 42, "a:1") + "\n" + part(2, 1, 7, "y:2") + "\n" +
                           part(3, 1, 42, "b:2");
  const auto entries = parseImport(text);
  ASSERT_EQ(entries.size(), 5U);
  EXPECT_EQ(entries[0].issuer, "c");
  EXPECT_EQ(entries[4].issuer, "b");
  // A link without batch fields is a batch of one.
  EXPECT_EQ(parseImport(googleLink(googlePayload({account()}))).size(), 1U);
  // Index values are not compared with the size.
  EXPECT_EQ(parseImport(part(2, 5, 1, "a:1") + "\n" + part(2, 9, 1, "b:2")).size(), 2U);
}

TEST(GoogleBatches, RefuseIncompleteInconsistentAndRepeatedParts) {
  const std::string single = googleLink(googlePayload({account()}));
  const std::string inconsistent = "Inconsistent or duplicate Google export part";
  struct Case {
    std::string text;
    std::string why;
  };
  const Case cases[] = {
      {part(3, 0, 5, "a:1") + "\n" + part(3, 1, 5, "b:2"),
       "Google export is incomplete. Add all 3 parts."},
      {part(2, 0, 5, "a:1") + "\n" + part(2, 1, 5, "b:2") + "\n" + part(4, 0, 6, "c:3"),
       "Google export is incomplete. Add all 4 parts."},
      {single + "\n" + single, inconsistent},  // both are index 0 of batch 0
      {part(3, 0, 5, "a:1") + "\n" + part(3, 0, 5, "a:1"), inconsistent},
      {part(3, 0, 5, "a:1") + "\n" + part(2, 1, 5, "b:2"), inconsistent},
      {googleLink(googlePayload({account(),
                                 [] {
                                   auto a = account("Bad:one");
                                   a.algorithm = 4;
                                   return a;
                                 }(),
                                 [] {
                                   auto a = account("Worse:two");
                                   a.digits = 7;
                                   return a;
                                 }()})),
       "Bad: " + std::string(otp_messages::kMd5) +
           "\nWorse: " + std::string(otp_messages::kDigits)},
      {single + "\notpauth-migration://offline?data=", kCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parseError(c.text), c.why);
  }
}

}  // namespace
}  // namespace qiro
