#include "otp/codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/user_error.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

std::vector<std::uint8_t> asciiKey(std::string_view s) { return {s.begin(), s.end()}; }

const std::string kSeed20 = "12345678901234567890";
const std::string kSeed32 = "12345678901234567890123456789012";
const std::string kSeed64 = "1234567890123456789012345678901234567890123456789012345678901234";

struct KeyedParams {
  CodeParams params;
  std::vector<std::uint8_t> key;
};

KeyedParams keyed(EntryType type, EntryAlgorithm algorithm, std::string_view seed, int digits = 6,
                  int period = 30, std::int64_t counter = 0) {
  return {{type, algorithm, digits, period, counter}, asciiKey(seed)};
}

std::string codeAt(const KeyedParams& s, double seconds) {
  return otpCode(s.params, s.key, seconds);
}

TEST(Hotp, Rfc4226AppendixD) {
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  const std::uint32_t truncated[] = {1284755224, 1094287082, 137359152, 1726969429, 1640338314,
                                     868254676,  1918287922, 82162583,  673399871,  645520489};
  const auto key = asciiKey(kSeed20);
  for (std::uint64_t counter = 0; counter < 10; ++counter) {
    EXPECT_EQ(hotpCode(key, counter, 6), expected[counter]) << counter;
    EXPECT_EQ(truncatedHmac(key, counter, EntryAlgorithm::Sha1), truncated[counter]);
    KeyedParams e = keyed(EntryType::Hotp, EntryAlgorithm::Sha1, kSeed20, 6, 30,
                          static_cast<std::int64_t>(counter));
    // An HOTP code does not depend on the time.
    EXPECT_EQ(codeAt(e, 0), expected[counter]);
    EXPECT_EQ(codeAt(e, 2e9), expected[counter]);
    EXPECT_EQ(codeAt(e, -5), expected[counter]);
  }
}

struct TotpCase {
  double time;
  const char* sha1;
  const char* sha256;
  const char* sha512;
};

TEST(Totp, Rfc6238AppendixB) {
  const TotpCase cases[] = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  const KeyedParams sha1 = keyed(EntryType::Totp, EntryAlgorithm::Sha1, kSeed20, 8);
  const KeyedParams sha256 = keyed(EntryType::Totp, EntryAlgorithm::Sha256, kSeed32, 8);
  const KeyedParams sha512 = keyed(EntryType::Totp, EntryAlgorithm::Sha512, kSeed64, 8);
  for (const TotpCase& c : cases) {
    EXPECT_EQ(codeAt(sha1, c.time), c.sha1) << c.time;
    EXPECT_EQ(codeAt(sha256, c.time), c.sha256) << c.time;
    EXPECT_EQ(codeAt(sha512, c.time), c.sha512) << c.time;
    // A fraction of a second gives the same code as the whole second.
    EXPECT_EQ(codeAt(sha1, c.time + 0.999), c.sha1) << c.time;
  }
}

TEST(Codes, DecimalAndSteamFormatting) {
  EXPECT_EQ(formatDecimalCode(137359152, 10), "0137359152");
  EXPECT_EQ(formatDecimalCode(137359152, 5), "59152");
  EXPECT_EQ(formatDecimalCode(2147483647, 10), "2147483647");
  EXPECT_EQ(formatDecimalCode(0, 7), "0000000");
  EXPECT_EQ(formatSteamCode(1284755224), "GG5F5");
  EXPECT_EQ(formatSteamCode(137359152), "B26KJ");
  EXPECT_EQ(formatSteamCode(0), "22222");
}

TEST(Codes, SteamIgnoresDigitsAndAlgorithm) {
  // Counter 0 of the RFC key truncates to 1284755224; counter 2 to 137359152.
  KeyedParams steam = keyed(EntryType::Steam, EntryAlgorithm::Sha1, kSeed20, 6);
  EXPECT_EQ(codeAt(steam, 0), "GG5F5");
  EXPECT_EQ(codeAt(steam, 29.5), "GG5F5");
  EXPECT_EQ(codeAt(steam, 60), "B26KJ");
  steam.params.digits = 10;
  steam.params.algorithm = EntryAlgorithm::Sha512;
  EXPECT_EQ(codeAt(steam, 60), "B26KJ");
}

TEST(Codes, InvalidTimeFailsOnlyTimeBasedCodes) {
  const KeyedParams totp = keyed(EntryType::Totp, EntryAlgorithm::Sha1, kSeed20);
  const KeyedParams steam = keyed(EntryType::Steam, EntryAlgorithm::Sha1, kSeed20);
  const KeyedParams hotp = keyed(EntryType::Hotp, EntryAlgorithm::Sha1, kSeed20, 6, 30, 3);
  const double bad[] = {-0.5,
                        -30,
                        std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        1e300,
                        30.0 * 9007199254740992.0};
  for (double t : bad) {
    for (const KeyedParams* e : {&totp, &steam}) {
      EXPECT_EQ(test::messageOf([&] { (void)codeAt(*e, t); }), "Invalid device time or counter")
          << t;
    }
    EXPECT_EQ(codeAt(hotp, t), "969429");
  }
  // The last countable step still works.
  KeyedParams oneSecond = totp;
  oneSecond.params.period = 1;
  EXPECT_NO_THROW((void)codeAt(oneSecond, 9007199254740991.0));
}

TEST(Codes, NextCodeTimeAndSecondsLeft) {
  EXPECT_EQ(secondsLeft(30, 59), 1);
  EXPECT_EQ(secondsLeft(30, 59.9), 1);
  EXPECT_EQ(secondsLeft(30, 60), 30);
  EXPECT_EQ(secondsLeft(30, 0), 30);
  EXPECT_EQ(secondsLeft(1, 12345.6), 1);
  EXPECT_EQ(secondsLeft(86400, 86399), 1);
  EXPECT_EQ(nextCodeTime(30, 59), 60);
  EXPECT_EQ(nextCodeTime(30, 60), 90);
}

TEST(Codes, GroupCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"GG5F5", "GG5F5"},          {"123456", "123 456"},
      {"1234567", "123 4567"},     {"12345678", "1234 5678"},
      {"123456789", "1234 56789"}, {"0123456789", "01234 56789"},
      {"------", "--- ---"},       {"", ""}};
  for (const auto& [code, shown] : cases) EXPECT_EQ(groupCode(code), shown) << code;
}

TEST(Codes, HotpRefusesOutOfRangeArguments) {
  const auto key = asciiKey(kSeed20);
  EXPECT_THROW((void)hotpCode(key, 0, 4), std::invalid_argument);
  EXPECT_THROW((void)hotpCode(key, 0, 11), std::invalid_argument);
  EXPECT_THROW((void)hotpCode(key, kMaxWhole + 1, 6), std::invalid_argument);
  EXPECT_EQ(hotpCode(key, kMaxWhole, 10).size(), 10u);
}

}  // namespace
}  // namespace qiro
