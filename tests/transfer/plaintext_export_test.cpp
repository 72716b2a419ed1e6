#include "transfer/plaintext_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/import.h"
#include "transfer_support.h"
#include "vault/entry_link.h"

namespace qiro {
namespace {

std::vector<Entry> vaultEntries() { return test::canonicalVaultEntries(); }

TEST(PlaintextExport, WritesEachFormatByteForByte) {
  PartialEntry p;
  p.id = "123e4567-e89b-42d3-a456-426614174000";
  p.issuer = "Say \"hi\", you";
  p.account = "me";
  p.secret = "JBSWY3DPEHPK3PXP";
  p.favorite = true;
  p.note = "line 1\nline \"2\"";
  const Entry a = makeEntry(p);
  p.id = "123e4567-e89b-42d3-a456-426614174001";
  p.issuer = "";
  p.favorite = false;
  p.note = "";
  p.type = EntryType::Hotp;
  p.counter = 4;
  const Entry b = makeEntry(p);
  const std::string linkA = buildOtpauthLink(a);
  const std::string linkB = buildOtpauthLink(b);

  const auto links = plaintextExport({a, b}, PlaintextFormat::Links);
  EXPECT_EQ(links.extension, "txt");
  EXPECT_EQ(std::string_view(links.text), linkA + "\n" + linkB);

  const auto json = plaintextExport({a, b}, PlaintextFormat::Json);
  EXPECT_EQ(json.extension, "json");
  EXPECT_EQ(std::string_view(json.text), R"({
  "encrypted": false,
  "items": [
    {
      "id": "123e4567-e89b-42d3-a456-426614174000",
      "type": 1,
      "name": "Say \"hi\", you",
      "notes": "line 1\nline \"2\"",
      "favorite": true,
      "login": {
        "username": "me",
        "totp": ")" + linkA + R"("
      }
    },
    {
      "id": "123e4567-e89b-42d3-a456-426614174001",
      "type": 1,
      "name": "",
      "notes": "",
      "favorite": false,
      "login": {
        "username": "me",
        "totp": ")" + linkB + R"("
      }
    }
  ]
})");

  const auto csv = plaintextExport({a, b}, PlaintextFormat::Csv);
  EXPECT_EQ(csv.extension, "csv");
  EXPECT_EQ(std::string_view(csv.text),
            "\"name\",\"login_username\",\"login_totp\",\"favorite\",\"notes\"\r\n"
            "\"Say \"\"hi\"\", you\",\"me\",\"" +
                linkA +
                "\",\"1\",\"line 1\nline \"\"2\"\"\"\r\n"
                "\"\",\"me\",\"" +
                linkB + "\",\"0\",\"\"");
}

TEST(PlaintextExport, LeavesOutTheTrashAndHandlesAnEmptyVault) {
  Entry trashed = vaultEntries()[1];
  ASSERT_TRUE(trashed.deleted);
  for (const auto& entries : {std::vector<Entry>{}, std::vector<Entry>{trashed}}) {
    EXPECT_EQ(plaintextExport(entries, PlaintextFormat::Links).text, "");
    EXPECT_EQ(plaintextExport(entries, PlaintextFormat::Json).text,
              "{\n  \"encrypted\": false,\n  \"items\": []\n}");
    EXPECT_EQ(plaintextExport(entries, PlaintextFormat::Csv).text,
              "\"name\",\"login_username\",\"login_totp\",\"favorite\",\"notes\"");
  }
  for (auto format : {PlaintextFormat::Links, PlaintextFormat::Json, PlaintextFormat::Csv}) {
    EXPECT_EQ(plaintextExport(vaultEntries(), format).text.find("Trashed"), std::string::npos);
  }
}

TEST(PlaintextExport, FormatIds) {
  for (auto format : {PlaintextFormat::Links, PlaintextFormat::Json, PlaintextFormat::Csv}) {
    EXPECT_EQ(plaintextFormatFromString(toString(format)), format);
  }
  EXPECT_FALSE(plaintextFormatFromString("JSON"));
}

// Every format imports back into an empty vault; links carry neither bookmarks nor notes.
TEST(PlaintextExport, ImportsBackIntoAnEmptyVault) {
  struct Case {
    PlaintextFormat format;
    test::Carries carries;
  };
  const Case cases[] = {
      {PlaintextFormat::Json, {}},
      {PlaintextFormat::Csv, {}},
      {PlaintextFormat::Links, {.favorite = false, .note = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(toString(c.format)));
    const auto exported = plaintextExport(vaultEntries(), c.format);
    const auto selection = selectNewEntries(parseImport(exported.text), {});
    EXPECT_EQ(selection.duplicates, 0U);
    test::expectCanonical(selection.entries, c.carries);
    for (const Entry& e : selection.entries) {
      EXPECT_FALSE(e.alias);
      EXPECT_TRUE(e.tags.empty());
      EXPECT_EQ(e.used, 0);
    }
  }
}

}  // namespace
}  // namespace qiro
