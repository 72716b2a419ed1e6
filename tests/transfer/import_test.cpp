#include "transfer/import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "otp/messages.h"
#include "tests/support/user_error_message.h"
#include "transfer_support.h"

namespace qiro {
namespace {

const std::string kLinkA = "otpauth://totp/Site:a?secret=JBSWY3DPEHPK3PXP";
const std::string kLinkB = "otpauth://totp/Other:b?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string importError(const std::string& text) {
  return test::messageOf([&] { (void)parseImport(text); });
}

TEST(ParseImport, ReadsEnteLinksAndEveryExportFixture) {
  test::expectCanonical(parseImport(test::readFixture("ente_plain.txt")),
                        {.favorite = false, .note = false});
  test::expectCanonical(parseImport(test::readFixture("bitwarden_plain.csv")), {});
  test::expectCanonical(parseImport("\n  " + test::readFixture("aegis_plain.json")), {});
}

TEST(ParseImport, RoutesByHowTheTextBegins) {
  const std::string notOtp(otp_messages::kNotOtp);
  const std::string use = "Use otpauth links or a supported JSON/CSV export";
  const std::string notJson(import_messages::kNotJson);
  const std::string utf16(import_messages::kUtf16);
  struct Case {
    std::string text;
    std::string why;
  };
  const Case cases[] = {
      {"", "Choose an export or paste an otpauth link"},
      {" \u3000\n\t", "Choose an export or paste an otpauth link"},
      {"OTPAUTH://TOTP/x?secret=JBSWY3DPEHPK3PXP", use},  // not links: read as CSV
      {"JBSWY3DPEHPK3PXP", use},
      {kLinkA + "\n[{\"secret\":\"JBSWY3DPEHPK3PXP\"}]", notOtp},
      {kLinkA + "\nhello", notOtp},
      {kLinkA + "\notpauth://totp/x?secret=JBSWY3DPEHPK3P",
       "The secret is too short (under 80 bits)."},
      {"otpauthx", notOtp},
      {"{\"items\": 5}", "Unrecognized export format"},
      {"42", "Unrecognized export format"},
      // Begins as JSON (after white space and a byte-order mark): judged as JSON.
      {"{\"items\": [", notJson},
      {"\ufeff \n[{\"secret\": \"JBSWY3DPEHPK3PXP\",}]", notJson},
      {R"([{"issuer": "\ud800", "secret": "JBSWY3DPEHPK3PXP"}])", notJson},
      {"{\"a\": 1} x", notJson},
      // UTF-16 read as UTF-8, either byte order, with or without its byte-order mark.
      {std::string("{\0\"\0i\0", 6), utf16},
      {std::string("\0{\0\"\0i", 6), utf16},
      {std::string("\xef\xbf\xbd\xef\xbf\xbd{\0\"\0", 10), utf16},
      {std::string(" \0f\0o\0l\0", 8), utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(importError(c.text), c.why);
  }
}

TEST(ParseImport, ReadsLinesWithBlanksAndWindowsBreaks) {
  const auto entries =
      parseImport("\r\n  " + kLinkA + "  \r\n\r\n\u00a0steam://JBSWY3DPEHPK3PXP\r\n" + kLinkB);
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0].issuer, "Site");
  EXPECT_EQ(entries[1].type, EntryType::Steam);
  EXPECT_EQ(entries[1].digits, 6);
  EXPECT_EQ(entries[2].issuer, "Other");
  EXPECT_NE(entries[0].id, entries[2].id);
}

TEST(ParseImport, LimitsTheTextTo5MBInUtf16Units) {
  // Padding with white space keeps the text parseable.
  const std::size_t limit = kMaxImportLength;
  // The text is ASCII, so bytes and UTF-16 units agree and it ends exactly at the limit. The extra
  // space below is refused although trimming would remove it: the length is checked before
  // trimming.
  std::string text = kLinkA + std::string(limit - kLinkA.size(), ' ');
  EXPECT_EQ(parseImport(text).size(), 1U);
  EXPECT_EQ(importError(text + " "), "Import exceeds 5 MB");
  // Counted in UTF-16 code units, not bytes: a no-break space is two bytes but one unit.
  std::string spaces = kLinkA + "\n";
  // The link and its line break are ASCII, so their size is also their length in units. Each turn
  // adds one unit and two bytes; the text stops at the limit in units and is nearly twice that in
  // bytes.
  for (std::size_t units = spaces.size(); units < limit; ++units) spaces += "\u00a0";
  EXPECT_GT(spaces.size(), limit);
  EXPECT_EQ(parseImport(spaces).size(), 1U);
}

TEST(ParseImport, RefusesDeepNestingBeforeCopyingIt) {
  // Tags nested 60000 deep (116 KB) overflowed the stack when the record was copied.
  const auto withTags = [](std::size_t depth) {
    return R"({"accounts":[{"secret":"JBSWY3DPEHPK3PXP","tags":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}]}";
  };
  EXPECT_EQ(importError(withTags(60000)), import_messages::kTooDeep);
  // The tags are the fourth level: 61 nested lists make 64 levels, which are read (and the
  // list inside the tags is refused as a tag).
  EXPECT_EQ(importError(withTags(61)), "tags[0] must be text of 1 to 80 characters");
  // 62 lists and the three levels around them make 65, one too many.
  EXPECT_EQ(importError(withTags(62)), import_messages::kTooDeep);
}

TEST(SelectNewEntries, SkipsVaultAndTrashDuplicatesAndLaterRepeats) {
  const auto read = parseImport(kLinkA + "\n" + kLinkB + "\n" + kLinkA + "&issuer=Renamed");
  Entry trashed = read[1];
  trashed.id = newUuid();
  trashed.deleted = true;
  trashed.issuer = "Somewhere else";

  const auto none = selectNewEntries(read, {});
  ASSERT_EQ(none.entries.size(), 2U);
  EXPECT_EQ(none.entries[0].issuer, "Site");  // the first occurrence is kept
  EXPECT_EQ(none.duplicates, 1U);

  const auto withTrash = selectNewEntries(read, {trashed});
  ASSERT_EQ(withTrash.entries.size(), 1U);
  EXPECT_EQ(withTrash.entries[0].issuer, "Site");
  EXPECT_EQ(withTrash.duplicates, 2U);

  // Another period is another setup.
  const auto sixty = parseImport(kLinkA + "&period=60");
  EXPECT_EQ(selectNewEntries(sixty, read).entries.size(), 1U);
}

TEST(ImportDraft, PreviewsWithoutSecretsAndHandsOverTheShownEntries) {
  ImportDraft draft;
  const auto existing = parseImport(kLinkB);

  const ImportPreview empty = draft.update("  \n ", existing);
  EXPECT_EQ(empty.parsed, 0U);

  const std::uint64_t first = draft.update(kLinkA + "\n" + kLinkA, existing).revision;
  const ImportPreview preview = draft.update(kLinkA + "\n" + kLinkB + "\n" + kLinkA, existing);
  EXPECT_GT(preview.revision, first);
  EXPECT_EQ(preview.parsed, 3U);
  EXPECT_EQ(preview.duplicates, 2U);
  const nlohmann::json shown = toJson(preview);
  EXPECT_EQ(shown, nlohmann::json::parse(R"({"revision": )" + std::to_string(preview.revision) +
                                         R"(, "parsed": 3, "ready": 1, "duplicates": 2,
      "accounts": [{"issuer": "Site", "account": "a", "type": "totp"}]})"));
  EXPECT_EQ(shown.dump().find("JBSWY3DPEHPK3PXP"), std::string::npos);

  const auto entries = draft.entriesFor(preview.revision);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].secret, "JBSWY3DPEHPK3PXP");
  EXPECT_THROW((void)draft.entriesFor(first), std::logic_error);

  // A refused text throws its message and leaves an empty preview under a new revision.
  EXPECT_EQ(test::messageOf([&] { (void)draft.update(kLinkA + "\nnot a link", existing); }),
            otp_messages::kNotOtp);
  const ImportPreview failed = draft.preview();
  EXPECT_GT(failed.revision, preview.revision);
  EXPECT_TRUE(failed.accounts.empty());
  EXPECT_TRUE(draft.entriesFor(failed.revision).empty());
  EXPECT_FALSE(toJson(failed).contains("error"));

  // Everything already in the vault: nothing to import.
  const ImportPreview dup = draft.update(kLinkB + "\n" + kLinkB, existing);
  EXPECT_EQ(dup.parsed, 2U);
  EXPECT_EQ(dup.duplicates, 2U);
  EXPECT_TRUE(dup.accounts.empty());

  draft.clear();
  EXPECT_TRUE(draft.entriesFor(draft.preview().revision).empty());
}

}  // namespace
}  // namespace qiro
