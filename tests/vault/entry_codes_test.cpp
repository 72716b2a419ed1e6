#include "vault/entry_codes.h"

#include <gtest/gtest.h>

#include "otp/base32.h"
#include "otp/codes.h"

namespace qiro {
namespace {

const std::string kSeed20 = "12345678901234567890";
const std::string kSeed64 = "1234567890123456789012345678901234567890123456789012345678901234";

Entry makeCodeEntry(EntryType type, EntryAlgorithm algorithm, std::string_view seed, int digits = 6,
                    int period = 30, std::int64_t counter = 0) {
  Entry e;
  e.secret = encodeBase32(std::vector<std::uint8_t>(seed.begin(), seed.end()));
  e.type = type;
  e.algorithm = algorithm;
  e.digits = digits;
  e.period = period;
  e.counter = counter;
  return e;
}

TEST(EntryCodes, ManyEntriesAtOnce) {
  const Entry sha1 = makeCodeEntry(EntryType::Totp, EntryAlgorithm::Sha1, kSeed20, 8);
  const Entry sha512 = makeCodeEntry(EntryType::Totp, EntryAlgorithm::Sha512, kSeed64, 8);
  const Entry hotp = makeCodeEntry(EntryType::Hotp, EntryAlgorithm::Sha1, kSeed20, 6, 30, 1);
  const Entry steam = makeCodeEntry(EntryType::Steam, EntryAlgorithm::Sha1, kSeed20);
  const std::vector<Entry> entries{sha1, sha512, hotp, steam, sha1};
  const auto codes = entryCodes(entries, 59);
  ASSERT_EQ(codes.size(), entries.size());
  // At t = 59 the step is 1, whose SHA-1 value truncates to 1094287082.
  const std::string expected[] = {"94287082", "90693936", "287082", formatSteamCode(1094287082),
                                  "94287082"};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ASSERT_TRUE(codes[i].ok) << i;
    EXPECT_EQ(codes[i].payload, expected[i]) << i;
    EXPECT_EQ(entryCode(entries[i], 59), expected[i]) << i;
  }
  // One entry's failure does not touch the others.
  const auto early = entryCodes(entries, -1);
  EXPECT_FALSE(early[0].ok);
  EXPECT_EQ(early[0].why, "Invalid device time or counter");
  EXPECT_TRUE(early[2].ok);
  EXPECT_EQ(early[2].payload, "287082");
  EXPECT_TRUE(entryCodes({}, 0).empty());
}

TEST(EntryCodes, NextEntryCodeIsTheCodeOfTheNextStep) {
  const Entry totp = makeCodeEntry(EntryType::Totp, EntryAlgorithm::Sha1, kSeed20, 8);
  EXPECT_EQ(nextEntryCode(totp, 59), entryCode(totp, 60));
  EXPECT_EQ(nextEntryCode(totp, 30), entryCode(totp, 60));
  EXPECT_NE(nextEntryCode(totp, 59), entryCode(totp, 59));
}

}  // namespace
}  // namespace qiro
