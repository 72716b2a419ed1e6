#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer/import/encrypted.h"
#include "transfer_support.h"
#include "vault/committed.h"

namespace qiro {
namespace {

using nlohmann::json;

// The password tests/fixtures/make_encrypted.py encrypts every fixture with.
const std::string kPassword = "Fixture p\u00e4ssword 1";
const std::string kWrong = "Wrong password, or the export is damaged.";
const std::string kDamaged = "This export is damaged.";
const std::string kTooMuch = "This export asks for more work to decrypt than Qiro Auth allows.";

std::string openError(const std::string& text, const std::string& password = kPassword) {
  return test::messageOf([&] { (void)parseImport(text, password); });
}

// Ente's links and Stratum's backups carry neither bookmarks nor notes.
const test::Carries kEnte{.favorite = false, .note = false};

// One fixture per encrypted format, its plain twin's carries, and the prompt it raises.
struct EncryptedFixture {
  std::string file;
  std::string app;
  test::Carries carries;
};

class EncryptedFixtureTest : public ::testing::TestWithParam<EncryptedFixture> {};

TEST_P(EncryptedFixtureTest, AsksForThePasswordThenReadsTheCanonicalAccounts) {
  const std::string text = test::readFixture(GetParam().file);
  EXPECT_EQ(test::messageOf([&] { (void)parseImport(text); }),
            GetParam().app + " export, encrypted. Enter the password it was exported with.");
  EXPECT_EQ(openError(text, ""),
            GetParam().app + " export, encrypted. Enter the password it was exported with.");
  test::expectCanonical(parseImport(text, kPassword), GetParam().carries);
  EXPECT_EQ(openError(text, kPassword + "x"), kWrong);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncryptedFixtureTest,
    ::testing::Values(EncryptedFixture{"aegis_encrypted.json", "Aegis", {}},
                      EncryptedFixture{"bitwarden_encrypted.json", "Bitwarden", {}},
                      EncryptedFixture{"bitwarden_encrypted_argon2.json", "Bitwarden", {}},
                      EncryptedFixture{"ente_encrypted.json", "Ente Auth", kEnte},
                      EncryptedFixture{"ente_encrypted_aead.json", "Ente Auth", kEnte},
                      EncryptedFixture{"stratum_encrypted.authpro", "Stratum", kEnte},
                      EncryptedFixture{"stratum_encrypted_aes128.authpro", "Stratum", kEnte}),
    [](const auto& p) {
      std::string name = p.param.file;
      return name.substr(0, name.find('.'));
    });

// A broken export, made from a good fixture by one change, and the message it gets.
struct Broken {
  const char* what;
  std::function<void(json&)> change;
  std::string why;
};

// Only a wrong password or a changed ciphertext needs the password to be found out: every
// other refusal comes before the password is asked for.
void expectRefused(const std::string& fixture, const std::string& app,
                   std::initializer_list<Broken> cases) {
  const json good = json::parse(test::readFixture(fixture));
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    json changed = good;
    c.change(changed);
    EXPECT_EQ(openError(changed.dump()), c.why);
    EXPECT_EQ(test::messageOf([&] { (void)parseImport(changed.dump()); }),
              c.why == kWrong ? app + " export, encrypted. Enter the password it was exported with."
                              : c.why);
  }
}

void flipHex(json& field) {
  std::string hex = field.get<std::string>();
  hex[0] = hex[0] == '0' ? '1' : '0';
  field = hex;
}

TEST(AegisEncrypted, RefusesBrokenAndCostlyVaults) {
  expectRefused(
      "aegis_encrypted.json", "Aegis",
      {
          {"a flipped tag byte", [&](json& v) { flipHex(v["header"]["params"]["tag"]); }, kWrong},
          {"a flipped slot tag",
           [&](json& v) { flipHex(v["header"]["slots"][0]["key_params"]["tag"]); }, kWrong},
          {"a flipped wrapped key", [&](json& v) { flipHex(v["header"]["slots"][0]["key"]); },
           kWrong},
          {"truncated ciphertext",
           [](json& v) { v["db"] = v["db"].get<std::string>().substr(0, 40); }, kWrong},
          {"plain text where the ciphertext belongs",
           [](json& v) { v["db"] = "eyJ2ZXJzaW9uIjoxLCJlbnRyaWVzIjpbXX0="; }, kWrong},
          {"an unknown version", [](json& v) { v["version"] = 2; },
           "This Aegis export version is not supported."},
          {"scrypt N above 2^20", [](json& v) { v["header"]["slots"][0]["n"] = 1 << 21; },
           kTooMuch},
          {"N at 2^63", [](json& v) { v["header"]["slots"][0]["n"] = std::uint64_t{1} << 63; },
           kTooMuch},
          {"memory above 1 GiB", [](json& v) { v["header"]["slots"][0]["r"] = 1024; }, kTooMuch},
          {"p above 16", [](json& v) { v["header"]["slots"][0]["p"] = 1000000; }, kTooMuch},
          {"N not a power of two", [](json& v) { v["header"]["slots"][0]["n"] = 1000; }, kDamaged},
          {"r of 0", [](json& v) { v["header"]["slots"][0]["r"] = 0; }, kDamaged},
          {"no params", [](json& v) { v["header"].erase("params"); }, kDamaged},
          {"a short nonce", [](json& v) { v["header"]["params"]["nonce"] = "00ff"; }, kDamaged},
          {"a salt that is not hex", [](json& v) { v["header"]["slots"][0]["salt"] = "xyz1"; },
           kDamaged},
          {"a negative N", [](json& v) { v["header"]["slots"][0]["n"] = -1; }, kDamaged},
          {"no password slot", [](json& v) { v["header"]["slots"][0]["type"] = 2; }, kDamaged},
          {"five password slots",
           [](json& v) {
             for (int i = 0; i < 4; ++i) v["header"]["slots"].push_back(v["header"]["slots"][0]);
           },
           kTooMuch},
          {"ciphertext that is not base64", [](json& v) { v["db"] = "@@@@"; }, kDamaged},
      });
}

// One base64 character changed, so the bytes it stands for change.
void flipAt(std::string& text, std::size_t at) { text[at] = text[at] == 'A' ? 'B' : 'A'; }

// An EncString's parts: "2.iv|ciphertext|mac".
void changeEncString(json& field, const std::function<void(std::string&)>& change) {
  std::string text = field.get<std::string>();
  change(text);
  field = text;
}

TEST(EnteEncrypted, RefusesBrokenAndCostlyExports) {
  const auto flipBase64 = [](json& field) {
    std::string text = field.get<std::string>();
    text[10] = text[10] == 'A' ? 'B' : 'A';
    field = text;
  };
  for (const char* fixture : {"ente_encrypted.json", "ente_encrypted_aead.json"}) {
    SCOPED_TRACE(fixture);
    expectRefused(
        fixture, "Ente Auth",
        {
            {"a flipped ciphertext byte", [&](json& v) { flipBase64(v["encryptedData"]); }, kWrong},
            {"a flipped nonce", [&](json& v) { flipBase64(v["encryptionNonce"]); }, kWrong},
            {"another salt", [&](json& v) { flipBase64(v["kdfParams"]["salt"]); }, kWrong},
            {"truncated ciphertext",
             [](json& v) {
               v["encryptedData"] = v["encryptedData"].get<std::string>().substr(0, 64);
             },
             kWrong},
            {"memory past 1 GiB", [](json& v) { v["kdfParams"]["memLimit"] = (1ULL << 30) + 1; },
             kTooMuch},
            {"65 passes", [](json& v) { v["kdfParams"]["opsLimit"] = 65; }, kTooMuch},
            {"too little memory for Argon2id", [](json& v) { v["kdfParams"]["memLimit"] = 100; },
             kDamaged},
            {"a short salt", [](json& v) { v["kdfParams"]["salt"] = "AAAA"; }, kDamaged},
            {"a short nonce", [](json& v) { v["encryptionNonce"] = "AAAA"; }, kDamaged},
            {"no kdfParams salt", [](json& v) { v["kdfParams"].erase("salt"); }, kDamaged},
            {"an unknown version", [](json& v) { v["version"] = 2; },
             "This Ente Auth export version is not supported."},
            {"the plain links where the ciphertext belongs",
             [](json& v) {
               v["encryptedData"] = "b3RwYXV0aDovL3RvdHAvQT9zZWNyZXQ9SkJTV1kzRFBFSFBLM1BYUAo=";
             },
             kWrong},
        });
  }
}

TEST(BitwardenEncrypted, RefusesBrokenAndCostlyExports) {
  const std::string unsupported = "This Bitwarden export version is not supported.";
  // The EncStrings and the salt, whichever KDF derives the key.
  for (const char* fixture : {"bitwarden_encrypted.json", "bitwarden_encrypted_argon2.json"}) {
    SCOPED_TRACE(fixture);
    expectRefused(
        fixture, "Bitwarden",
        {
            {"a flipped MAC",
             [](json& v) {
               changeEncString(v["data"], [](std::string& t) { flipAt(t, t.size() - 5); });
             },
             kWrong},
            {"a flipped ciphertext byte",
             [](json& v) {
               changeEncString(v["data"], [](std::string& t) { flipAt(t, t.find('|') + 3); });
             },
             kWrong},
            {"a changed validation",
             [](json& v) {
               changeEncString(v["encKeyValidation_DO_NOT_EDIT"],
                               [](std::string& t) { flipAt(t, t.size() - 5); });
             },
             kWrong},
            {"ciphertext cut by whole blocks",
             [](json& v) {
               changeEncString(v["data"], [](std::string& t) { t.erase(t.find('|') + 1, 64); });
             },
             kWrong},
            {"ciphertext cut inside a block",
             [](json& v) {
               changeEncString(v["data"], [](std::string& t) { t.erase(t.find('|') + 1, 24); });
             },
             kDamaged},
            {"another salt", [](json& v) { v["salt"] = "AAAAAAAAAAAAAAAAAAAAAA=="; }, kWrong},
            {"an EncString of another type",
             [](json& v) { changeEncString(v["data"], [](std::string& t) { t[0] = '0'; }); },
             unsupported},
            {"an EncString without its MAC",
             [](json& v) {
               changeEncString(v["data"], [](std::string& t) { t.erase(t.rfind('|')); });
             },
             kDamaged},
            {"no salt", [](json& v) { v.erase("salt"); }, kDamaged},
            {"the plain export where the ciphertext belongs",
             [](json& v) {
               // {"encrypted":false,"items":[]} and PKCS#7 padding, with a MAC of zeros.
               v["data"] =
                   "2.AAAAAAAAAAAAAAAAAAAAAA==|eyJlbmNyeXB0ZWQiOmZhbHNlLCJpdGVtcyI6W119AgI=|"
                   "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
             },
             kWrong},
            {"data that is not text", [](json& v) { v["data"] = 5; }, kDamaged},
            {"an unknown KDF", [](json& v) { v["kdfType"] = 7; }, unsupported},
        });
  }
  expectRefused(
      "bitwarden_encrypted.json", "Bitwarden",
      {
          {"another iteration count", [](json& v) { v["kdfIterations"] = 99999; }, kWrong},
          {"iterations past 10 000 000", [](json& v) { v["kdfIterations"] = 10000001; }, kTooMuch},
          {"no iterations", [](json& v) { v["kdfIterations"] = 0; }, kDamaged},
          {"Argon2id without its memory and lanes", [](json& v) { v["kdfType"] = 1; }, kDamaged},
      });
  expectRefused("bitwarden_encrypted_argon2.json", "Bitwarden",
                {
                    {"fewer lanes", [](json& v) { v["kdfParallelism"] = 1; }, kWrong},
                    {"memory past 1 GiB", [](json& v) { v["kdfMemory"] = 1025; }, kTooMuch},
                    {"memory of 2^60 MiB", [](json& v) { v["kdfMemory"] = std::uint64_t{1} << 60; },
                     kTooMuch},
                    {"65 passes", [](json& v) { v["kdfIterations"] = 65; }, kTooMuch},
                    {"17 lanes", [](json& v) { v["kdfParallelism"] = 17; }, kTooMuch},
                    {"no lane", [](json& v) { v["kdfParallelism"] = 0; }, kDamaged},
                    {"no memory", [](json& v) { v["kdfMemory"] = 0; }, kDamaged},
                    {"no passes", [](json& v) { v["kdfIterations"] = 0; }, kDamaged},
                    {"memory as text", [](json& v) { v["kdfMemory"] = "64"; }, kDamaged},
                });
  // Encrypted with the account's key, not a password: nothing here can open it.
  json account = json::parse(test::readFixture("bitwarden_encrypted.json"));
  account["passwordProtected"] = false;
  EXPECT_EQ(openError(account.dump()),
            "Decrypt this provider export in its original app before importing");
}

// Stratum's backup is binary: the cases change its bytes. Header 16, salt 16, IV 12, then
// the ciphertext and its 16-byte tag.
TEST(StratumEncrypted, RefusesBrokenAndOlderBackups) {
  const std::string good = test::readFixture("stratum_encrypted.authpro");
  const std::string prompt = "Stratum export, encrypted. Enter the password it was exported with.";
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    std::string why;
  };
  const Case cases[] = {
      {"a flipped tag byte", [](std::string& b) { b.back() ^= 1; }, kWrong},
      {"a flipped ciphertext byte", [](std::string& b) { b[60] ^= 1; }, kWrong},
      {"a flipped salt byte", [](std::string& b) { b[16] ^= 1; }, kWrong},
      {"a flipped IV byte", [](std::string& b) { b[32] ^= 1; }, kWrong},
      {"truncated ciphertext", [](std::string& b) { b.resize(b.size() - 40); }, kWrong},
      {"nothing after the IV", [](std::string& b) { b.resize(16 + 16 + 12 + 16); }, kDamaged},
      {"the header alone", [](std::string& b) { b.resize(16); }, kDamaged},
      {"the older backup", [](std::string& b) { b.replace(0, 16, "AuthenticatorPro"); },
       "This Stratum export version is not supported."},
      {"the plain backup where the ciphertext belongs",
       [](std::string& b) {
         b = b.substr(0, 44) + test::readFixture("stratum_plain.authpro") + std::string(16, '\0');
       },
       kWrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = good;
    c.change(changed);
    EXPECT_EQ(openError(changed), c.why);
    EXPECT_EQ(test::messageOf([&] { (void)parseImport(changed); }),
              c.why == kWrong ? prompt : c.why);
  }
}

// The draft keeps the export until the password opens it, then previews it like any other.
TEST(ImportDraftDecrypt, PreviewsOnlyOnceOpened) {
  const auto vault = std::make_shared<CommittedVault>(emptyVault());
  const auto committed = [&] { return std::shared_ptr<const CommittedVault>(vault); };
  ImportDraft draft;
  const ImportPreview waiting = draft.update(test::readFixture("aegis_encrypted.json"), committed);
  EXPECT_EQ(waiting.encryptedApp, "Aegis");
  EXPECT_EQ(waiting.parsed, 0U);
  EXPECT_EQ(
      toJson(waiting)["encrypted"],
      (json{{"app", "Aegis"},
            {"prompt", "Aegis export, encrypted. Enter the password it was exported with."}}));

  EXPECT_EQ(test::messageOf([&] { (void)draft.decrypt(waiting.revision, "nope", committed); }),
            kWrong);
  EXPECT_EQ(draft.preview().encryptedApp, "Aegis");  // still waiting for the right one

  const ImportPreview opened = draft.decrypt(waiting.revision, kPassword, committed);
  EXPECT_GT(opened.revision, waiting.revision);
  EXPECT_EQ(opened.encryptedApp, "");
  EXPECT_EQ(opened.accounts.size(), test::canonicalAccounts().size());
  EXPECT_FALSE(toJson(opened).contains("encrypted"));
  EXPECT_EQ(draft.entriesFor(opened.revision).size(), test::canonicalAccounts().size());

  // A cleared draft (the view closed, the vault locked) has nothing left to open.
  (void)draft.update(test::readFixture("aegis_encrypted.json"), committed);
  const std::uint64_t revision = draft.preview().revision;
  draft.clear();
  EXPECT_THROW((void)draft.decrypt(revision, kPassword, committed), std::logic_error);
}

// A lock clears the draft while the key is being derived: whichever comes first, the
// decryption ends without a preview and the draft keeps nothing.
TEST(ImportDraftDecrypt, AClearDuringTheDerivationDropsItsResult) {
  const auto vault = std::make_shared<CommittedVault>(emptyVault());
  const auto committed = [&] { return std::shared_ptr<const CommittedVault>(vault); };
  ImportDraft draft;
  const std::uint64_t revision =
      draft.update(test::readFixture("aegis_encrypted.json"), committed).revision;
  std::string outcome;
  std::thread decrypting([&] {
    try {
      (void)draft.decrypt(revision, kPassword, committed);
      outcome = "opened";
    } catch (const UserError& e) {
      outcome = e.what();
    } catch (const std::exception&) {
      outcome = "dropped";
    }
  });
  draft.clear();
  decrypting.join();
  EXPECT_EQ(outcome, "dropped");
  EXPECT_EQ(draft.preview().accounts.size(), 0U);
  EXPECT_EQ(draft.preview().encryptedApp, "");
  EXPECT_TRUE(draft.entriesFor(draft.preview().revision).empty());
}

}  // namespace
}  // namespace qiro
