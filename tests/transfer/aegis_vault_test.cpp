#include "transfer/export/aegis_vault.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/base64.h"
#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer_support.h"

namespace qiro {
namespace {

using nlohmann::json;

const std::string kPassword = "Export p\u00e4ssphrase 1";

bool isHex(const json& value, std::size_t chars) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  return text.size() == chars && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(AegisVaultExport, OpensThroughOurImportToTheSameAccounts) {
  const WipingString text = aegis_export::vaultText(test::canonicalVaultEntries(), kPassword);
  const std::string file(text.data(), text.size());
  EXPECT_EQ(test::messageOf([&] { (void)parseImport(file); }),
            "Aegis export, encrypted. Enter the password it was exported with.");
  test::expectCanonical(parseImport(file, kPassword), {});
  EXPECT_EQ(test::messageOf([&] { (void)parseImport(file, kPassword + "x"); }),
            "Wrong password, or the export is damaged.");
}

TEST(AegisVaultExport, WritesOnePasswordSlotWithFreshSaltKeyAndNonces) {
  const std::vector<Entry> entries = test::canonicalVaultEntries();
  const WipingString firstText = aegis_export::vaultText(entries, kPassword);
  const WipingString secondText = aegis_export::vaultText(entries, kPassword);
  const json first = json::parse(firstText), second = json::parse(secondText);
  EXPECT_EQ(first["version"], 1);
  ASSERT_EQ(first["header"]["slots"].size(), 1U);
  const json& slot = first["header"]["slots"][0];
  EXPECT_EQ(slot["type"], 1);
  EXPECT_TRUE(isUuid(slot["uuid"].get<std::string>()));
  EXPECT_EQ(slot["n"], 32768);
  EXPECT_EQ(slot["r"], 8);
  EXPECT_EQ(slot["p"], 1);
  EXPECT_TRUE(isHex(slot["salt"], 64));
  EXPECT_TRUE(isHex(slot["key"], 64));
  EXPECT_TRUE(isHex(slot["key_params"]["nonce"], 24));
  EXPECT_TRUE(isHex(slot["key_params"]["tag"], 32));
  EXPECT_TRUE(isHex(first["header"]["params"]["nonce"], 24));
  EXPECT_TRUE(isHex(first["header"]["params"]["tag"], 32));
  SecureBytes db;
  ASSERT_TRUE(base64::decode(first["db"].get<std::string>(), db));
  EXPECT_EQ(db.size(), aegis_export::databaseText(entries).size());

  const json& other = second["header"]["slots"][0];
  for (const char* name : {"salt", "key", "uuid"}) EXPECT_NE(slot[name], other[name]) << name;
  EXPECT_NE(slot["key_params"]["nonce"], other["key_params"]["nonce"]);
  EXPECT_NE(first["header"]["params"]["nonce"], second["header"]["params"]["nonce"]);
}

TEST(AegisVaultExport, DatabaseHoldsLiveEntriesInOrderWithTagsAsGroups) {
  std::vector<Entry> entries = test::canonicalVaultEntries();
  entries[0].tags = {"Work", "Home"};
  entries[2].tags = {"Home"};
  entries[3].tags = {};
  const json db = json::parse(aegis_export::databaseText(entries));
  EXPECT_EQ(db["version"], 3);
  ASSERT_EQ(db["groups"].size(), 3U);  // Work, Home, and "tag" of the later entries
  EXPECT_EQ(db["groups"][0]["name"], "Work");
  EXPECT_EQ(db["groups"][1]["name"], "Home");
  EXPECT_EQ(db["groups"][2]["name"], "tag");
  for (const json& group : db["groups"]) EXPECT_TRUE(isUuid(group["uuid"].get<std::string>()));

  const json& list = db["entries"];
  ASSERT_EQ(list.size(), 4U);  // the Trash stays behind
  const json work = db["groups"][0]["uuid"], home = db["groups"][1]["uuid"];
  EXPECT_EQ(list[0]["groups"], json::array({work, home}));
  EXPECT_EQ(list[1]["groups"], json::array({home}));
  EXPECT_EQ(list[2]["groups"], json::array());

  const std::vector<std::string> memberNames = {"type",      "uuid",     "name",  "issuer",
                                                "note",      "favorite", "icon",  "icon_mime",
                                                "icon_hash", "info",     "groups"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    std::vector<std::string> names;
    for (const auto& [name, value] : e.items()) names.push_back(name);
    EXPECT_EQ(names.size(), memberNames.size());
    EXPECT_NE(e["uuid"], entries[i + (i > 0 ? 1 : 0)].id) << "vault ids stay on this device";
  }
  EXPECT_EQ(list[0]["name"], "alice@example.com");
  EXPECT_EQ(list[0]["issuer"], "Example Mail");
  EXPECT_EQ(list[0]["favorite"], true);
  EXPECT_EQ(list[0]["note"], "Recovery codes are in the safe");
  EXPECT_EQ(list[0]["info"], (json{{"secret", "3JSFXIXSWLTZV6Z7MDHT4EAYOQBKPP7S"},
                                   {"algo", "SHA1"},
                                   {"digits", 6},
                                   {"period", 30}}));
  EXPECT_EQ(list[2]["type"], "hotp");
  EXPECT_EQ(list[2]["info"], (json{{"secret", "VO3S6N36ISVDVEZIZMHXYHZFL5CRE5LC"},
                                   {"algo", "SHA512"},
                                   {"digits", 6},
                                   {"counter", 7}}));
  EXPECT_EQ(list[3]["type"], "steam");
  EXPECT_EQ(list[3]["info"]["digits"], 5);
  EXPECT_EQ(list[3]["info"]["period"], 30);
}

TEST(AegisVaultExport, HoldsThePassphraseToTheBackupRule) {
  const std::vector<Entry> entries = test::canonicalVaultEntries();
  const std::string rule = "Use a passphrase of 14\u20131024 characters";
  EXPECT_EQ(test::messageOf([&] { (void)aegis_export::vaultText(entries, std::string(13, 'a')); }),
            rule);
  EXPECT_EQ(
      test::messageOf([&] { (void)aegis_export::vaultText(entries, std::string(1025, 'a')); }),
      rule);
  // Counted in UTF-16 code units: seven characters outside the BMP are fourteen.
  std::string astral;
  for (int i = 0; i < 7; ++i) astral += "\U0001F511";
  EXPECT_EQ(test::messageOf([&] { (void)aegis_export::vaultText(entries, astral); }), "");
  EXPECT_EQ(test::messageOf([&] { (void)aegis_export::vaultText({}, std::string(1024, 'a')); }),
            "");
}

// A second reader, written from Aegis's description alone, opens the file too.
TEST(AegisVaultExport, OpensWithAnIndependentReaderOfTheDescription) {
  std::vector<Entry> entries = test::canonicalVaultEntries();
  entries[0].tags = {"Work"};
  const WipingString text = aegis_export::vaultText(entries, kPassword);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qiro-aegis-" + newUuid() + ".json");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const auto decrypt = [&](const std::string& password) {
    const std::string command = "printf '%s\\n' '" + password + "' | python3 " +
                                QIRO_TOOLS "/aegis_decrypt.py '" + file.string() + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  };
  const std::string opened = decrypt(kPassword);
  EXPECT_EQ(decrypt(kPassword + "x"), "");
  std::filesystem::remove(file);
  ASSERT_FALSE(opened.empty());
  const json db = json::parse(opened);
  ASSERT_EQ(db["entries"].size(), 4U);
  EXPECT_EQ(db["groups"][0]["name"], "Work");
  EXPECT_EQ(db["entries"][0]["groups"][0], db["groups"][0]["uuid"]);
  for (std::size_t i = 0; i < 4; ++i) {
    const json& e = db["entries"][i];
    const test::CanonicalAccount& a = test::canonicalAccounts()[i];
    EXPECT_EQ(e["issuer"], a.issuer);
    EXPECT_EQ(e["name"], a.account);
    EXPECT_EQ(e["info"]["secret"], a.secret);
    EXPECT_EQ(e["note"], a.note);
    EXPECT_EQ(e["favorite"], a.favorite);
  }
}

TEST(AegisVaultExport, AnEmptyVaultIsAnEmptyDatabase) {
  const json db = json::parse(aegis_export::databaseText({}));
  EXPECT_EQ(db, (json{{"version", 3}, {"entries", json::array()}, {"groups", json::array()}}));
}

}  // namespace
}  // namespace qiro
