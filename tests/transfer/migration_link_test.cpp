#include "transfer/export/migration_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer/migration.h"
#include "transfer_support.h"

namespace qiro {
namespace {

Entry totp(int n) {
  PartialEntry p;
  p.issuer = "Service " + std::to_string(n);
  p.account = "user" + std::to_string(n) + "@example.com";
  const std::uint8_t key[10] = {static_cast<std::uint8_t>(n), 1, 2, 3, 4, 5, 6, 7, 8, 9};
  p.secret = encodeBase32(key, sizeof key);
  p.digits = n % 2 ? 8 : 6;
  p.algorithm = n % 3 == 0 ? EntryAlgorithm::Sha256 : EntryAlgorithm::Sha1;
  return makeEntry(p);
}

std::string join(const std::vector<WipingString>& links, const std::vector<std::size_t>& order) {
  std::string text;
  for (std::size_t i : order) text += std::string(links[i].data(), links[i].size()) + "\n";
  return text;
}

// The setup of an entry, for comparing what came back whatever the order.
std::string setupOf(const Entry& e) {
  return e.issuer + "|" + e.account + "|" + e.secret + "|" + std::string(toString(e.type)) + "|" +
         std::string(toString(e.algorithm)) + "|" + std::to_string(e.digits) + "|" +
         std::to_string(e.period) + "|" + std::to_string(e.counter);
}

std::vector<std::string> setups(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(setupOf(e));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MigrationExport, SplitsIntoPartsOfTenThatImportBackInAnyOrder) {
  std::vector<Entry> entries;
  entries.reserve(25);
  for (int n = 0; n < 25; ++n) entries.push_back(totp(n));
  const MigrationExport out = migrationExport(entries, 123456789);
  ASSERT_EQ(out.links.size(), 3U);
  EXPECT_TRUE(out.excluded.empty());
  for (std::size_t i = 0; i < out.links.size(); ++i) {
    const auto reading = readMigrationLink(std::string(out.links[i].data(), out.links[i].size()));
    ASSERT_TRUE(reading.ok) << reading.why;
    EXPECT_EQ(reading.payload.batch.size, 3);
    EXPECT_EQ(reading.payload.batch.index, static_cast<double>(i));
    EXPECT_EQ(reading.payload.batch.id, 123456789);
    EXPECT_EQ(reading.payload.entries.size(), i < 2 ? 10U : 5U);
    EXPECT_TRUE(reading.payload.skipped.empty());
  }
  for (const std::vector<std::size_t>& order :
       {std::vector<std::size_t>{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}) {
    EXPECT_EQ(setups(parseImport(join(out.links, order))), setups(entries));
  }
  EXPECT_EQ(test::messageOf([&] {
              (void)parseImport(join(out.links, {0, 2}));
            }),
            "Google export is incomplete. Add all 3 parts.");
}

TEST(MigrationExport, NamesTheAccountsGoogleAuthenticatorCannotHold) {
  std::vector<Entry> entries = test::canonicalVaultEntries();
  Entry sevenDigits = totp(1);
  sevenDigits.digits = 7;
  entries.push_back(sevenDigits);
  Entry unnamed = totp(2);
  unnamed.issuer = "";
  unnamed.account = "";
  unnamed.type = EntryType::Steam;
  entries.push_back(unnamed);
  const MigrationExport out = migrationExport(entries, 7);
  // Code Forge runs on 60 seconds; Steam codes are Steam's; the Trash is not offered at all.
  EXPECT_EQ(out.excluded,
            (std::vector<std::string>{"Code Forge", "Steam", "Service 1", "An entry"}));
  ASSERT_EQ(out.links.size(), 1U);
  const std::vector<Entry> back = parseImport(join(out.links, {0}));
  ASSERT_EQ(back.size(), 2U);
  EXPECT_EQ(setupOf(back[0]), setupOf(entries[0]));
  EXPECT_EQ(setupOf(back[1]), setupOf(entries[3]));  // HOTP with its counter
  EXPECT_EQ(back[1].counter, 7);
}

TEST(MigrationExport, KeepsNamesWithColonsAndEmptyIssuers) {
  std::vector<Entry> entries = {totp(1), totp(2), totp(3)};
  entries[0].account = "team:alice";
  entries[1].issuer = "";
  entries[1].account = "a:b";
  entries[2].issuer = "Odd:Issuer";
  entries[2].account = "x:y";
  const MigrationExport out = migrationExport(entries, 1);
  EXPECT_EQ(setups(parseImport(join(out.links, {0}))), setups(entries));
}

TEST(MigrationExport, NothingToShowForAnEmptyVault) {
  const MigrationExport out = migrationExport({});
  EXPECT_TRUE(out.links.empty());
  EXPECT_TRUE(out.excluded.empty());
}

TEST(MigrationExport, EachExportHasItsOwnBatchId) {
  const std::vector<Entry> entries = {totp(1)};
  const auto id = [&] {
    const MigrationExport out = migrationExport(entries);
    return readMigrationLink(std::string(out.links[0].data(), out.links[0].size()))
        .payload.batch.id;
  };
  const double first = id();
  double other = id();
  for (int tries = 0; tries < 3 && other == first; ++tries) other = id();
  EXPECT_NE(first, other);
  EXPECT_GE(first, 0);
}

}  // namespace
}  // namespace qiro
