#include "transfer/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/user_error.h"
#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer_support.h"

namespace qiro {
namespace {

using Records = std::vector<CsvRecord>;

std::string csvError(const std::string& text) {
  return test::messageOf([&] { (void)parseCsv(text); });
}

std::string exportError(const std::string& text) {
  return test::messageOf([&] { (void)readCsvExport(text); });
}

TEST(ParseCsv, ReadsTheDialect) {
  struct Case {
    const char* what;
    std::string text;
    Records records;
  };
  const Case cases[] = {
      {"plain", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"CR LF and lone CR", "a\r\nb\rc\n", {{"a"}, {"b"}, {"c"}}},
      {"doubled quotes", R"("say ""hi""",x)", {{"say \"hi\"", "x"}}},
      {"comma and line breaks inside quotes", "\"a,b\",\"1\r\n2\n3\"", {{"a,b", "1\r\n2\n3"}}},
      {"empty quoted field", "\"\",x", {{"", "x"}}},
      {"fields are not trimmed", " a , b ", {{" a ", " b "}}},
      {"blank lines and lines of commas dropped", "\n,,\na\n\r\n\"\",\"\"\nb", {{"a"}, {"b"}}},
      {"trailing comma gives an empty field", "a,\n\"b\",", {{"a", ""}, {"b", ""}}},
      {"quote inside an unquoted field at its start only", "\"a\"\n", {{"a"}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseCsv(c.text), c.records);
  }
}

TEST(ParseCsv, RefusesBrokenQuoting) {
  struct Case {
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {"ab\"c\",d", "Invalid CSV quoting"},
      {" \"a\"", "Invalid CSV quoting"},
      {"\"a\" ,b", "Unexpected text after CSV quote"},
      {"\"a\"b", "Unexpected text after CSV quote"},
      {"\"abc", "Unclosed CSV quote"},
      {"a\n\"b\"\"", "Unclosed CSV quote"},
      {"\"", "Unclosed CSV quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csvError(c.text), c.why);
  }
}

TEST(ParseCsv, LimitsTheNumberOfRecords) {
  std::string text = "h\n";
  for (int i = 0; i < 10000; ++i) text += "x\n\n";
  EXPECT_EQ(parseCsv(text).size(), 10001U);
  EXPECT_EQ(csvError(text + "x"), "Too many imported accounts");
}

TEST(ParseCsv, KeepsEveryFieldOfAVeryWideRecord) {
  // 5 MB of commas: five million empty fields, one record that is dropped as blank.
  EXPECT_TRUE(parseCsv(std::string(kMaxImportLength, ',')).empty());
  const auto wide = parseCsv(std::string(1000000, ',') + "x");
  ASSERT_EQ(wide.size(), 1U);
  ASSERT_EQ(wide[0].size(), 1000001U);
  EXPECT_EQ(wide[0][999999], "");
  EXPECT_EQ(wide[0][1000000], "x");
  EXPECT_EQ(exportError(std::string(kMaxImportLength, ',')),
            "Use otpauth links or a supported JSON/CSV export");
}

TEST(ReadCsvExport, ReadsTheBitwardenFixture) {
  test::expectCanonical(readCsvExport(test::readFixture("bitwarden_plain.csv")), {});
}

TEST(ReadCsvExport, MapsColumns) {
  const std::string link =
      "otpauth://totp/Site:alice?secret=3JSFXIXSWLTZV6Z7MDHT4EAYOQBKPP7S&issuer=Other";
  // No "name" column; favorite only for "1"; notes replace the link's issuer note.
  const auto entries = readCsvExport("login_totp,login_username,favorite,notes\n" + link +
                                     ",bob,true,\n" + link + ",bob,1,n\n");
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].issuer, "Other");
  EXPECT_EQ(entries[0].account, "alice");
  EXPECT_FALSE(entries[0].favorite);
  EXPECT_EQ(entries[0].note, "");
  EXPECT_TRUE(entries[1].favorite);
  EXPECT_EQ(entries[1].note, "n");

  // Short records read missing columns as empty; a bare secret gets the defaults.
  const auto bare = readCsvExport("name,login_username,login_totp\nA,,JBSWY3DPEHPK3PXP\nB");
  ASSERT_EQ(bare.size(), 1U);
  EXPECT_EQ(bare[0].issuer, "A");
  EXPECT_EQ(bare[0].account, "");
  EXPECT_EQ(bare[0].type, EntryType::Totp);
  EXPECT_EQ(bare[0].digits, 6);
  EXPECT_EQ(bare[0].period, 30);
}

TEST(ReadCsvExport, RefusesTablesWithoutCodes) {
  const std::string use = "Use otpauth links or a supported JSON/CSV export";
  EXPECT_EQ(exportError(""), use);
  EXPECT_EQ(exportError("name,totp\na,JBSWY3DPEHPK3PXP"), use);
  EXPECT_EQ(exportError("JBSWY3DPEHPK3PXP"), use);
  EXPECT_EQ(exportError("name,login_totp\na,\nb,"), "No authenticator accounts found");
  EXPECT_EQ(exportError("login_totp\nJBSWY3DPEHPK3PX1"),
            "The secret uses characters base32 doesn\u2019t have (only A\u2013Z and 2\u20137).");
  EXPECT_EQ(exportError("login_totp\n\"x\"y"), "Unexpected text after CSV quote");
}

TEST(ReadCsvExport, ReadsTenThousandAccounts) {
  std::string text = "login_totp\n";
  for (int i = 0; i < 10000; ++i) text += "JBSWY3DPEHPK3PXP\n";
  EXPECT_EQ(readCsvExport(text).size(), 10000U);
  EXPECT_EQ(exportError(text + "JBSWY3DPEHPK3PXP"), "Too many imported accounts");
}

}  // namespace
}  // namespace qiro
