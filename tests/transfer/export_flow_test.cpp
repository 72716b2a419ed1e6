#include "transfer/export_flow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer_support.h"
#include "vault/actions.h"
#include "vault/session.h"
#include "vault/vault_hooks.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

class ExportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qiro-transfer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SessionOptions options;
    options.userDataDir = dir_ / "data";
    options.downloadDir = dir_ / "Downloads";
    options.hooks = &hooks_;
    session_ = std::make_unique<VaultSession>(options);
    ASSERT_FALSE(session_->start());
    ASSERT_TRUE(session_->submit("correct horse battery staple", "correct horse battery staple"));
  }
  void TearDown() override {
    session_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::vector<Entry> vaultEntries() const { return session_->unlockedVault()->document().entries; }

  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path downloads() const { return dir_ / "Downloads"; }

  fs::path dir_;
  VaultHooks hooks_ = [] {
    VaultHooks cheap;
    cheap.kdfIterations = 1000;
    return cheap;
  }();
  std::unique_ptr<VaultSession> session_;
};

// From another app's export through the preview into the vault, out again as a plaintext
// file, and back into the preview, where every account is already there.
TEST_F(ExportFlowTest, ImportsPreviewedEntriesAndExportsThemToTheDownloadFolder) {
  ImportDraft draft;
  const auto preview = draft.update(test::readFixture("aegis_plain.json"), vaultEntries());
  ASSERT_EQ(preview.accounts.size(), 4U);
  (void)session_->dispatch(VaultAction::importEntries(draft.entriesFor(preview.revision)));
  test::expectCanonical(vaultEntries(), {});

  EXPECT_FALSE(exportPlaintext(*session_, PlaintextFormat::Csv, false, downloads()));
  EXPECT_FALSE(fs::exists(downloads()));

  const auto first = exportPlaintext(*session_, PlaintextFormat::Csv, true, downloads());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "qiro-auth-UNENCRYPTED.csv");
  EXPECT_EQ(plaintextExportFileName(PlaintextFormat::Csv), first->name);
  const auto second = exportPlaintext(*session_, PlaintextFormat::Csv, true, downloads());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "qiro-auth-UNENCRYPTED (1).csv");
  EXPECT_EQ((fs::status(first->path).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  const std::string text = slurp(first->path);
  EXPECT_EQ(text, std::string_view(plaintextExport(vaultEntries(), PlaintextFormat::Csv).text));
  test::expectCanonical(parseImport(text), {});
  const auto again = draft.update(text, vaultEntries());
  EXPECT_EQ(again.duplicates, 4U);
  EXPECT_TRUE(again.accounts.empty());

  EXPECT_EQ(plaintextExportFileName(PlaintextFormat::Links), "qiro-auth-UNENCRYPTED.txt");
  EXPECT_EQ(plaintextExportFileName(PlaintextFormat::Json), "qiro-auth-UNENCRYPTED.json");
}

TEST_F(ExportFlowTest, WritesTheAegisVaultBesideEarlierOnesAndOpensItWithItsPassword) {
  ImportDraft draft;
  const auto preview = draft.update(test::readFixture("aegis_plain.json"), vaultEntries());
  (void)session_->dispatch(VaultAction::importEntries(draft.entriesFor(preview.revision)));
  const std::string password = "an export passphrase";

  EXPECT_EQ(test::messageOf([&] { (void)exportAegisVault(*session_, "too short", downloads()); }),
            "Use a passphrase of 14\u20131024 characters");
  EXPECT_FALSE(fs::exists(downloads()));
  const Download first = exportAegisVault(*session_, password, downloads());
  const Download second = exportAegisVault(*session_, password, downloads());
  const std::string name = aegisExportFileName(std::chrono::system_clock::now());
  EXPECT_EQ(first.name, name);
  EXPECT_EQ(second.name, name.substr(0, name.size() - 5) + " (1).json");
  EXPECT_EQ((fs::status(first.path).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  test::expectCanonical(parseImport(slurp(first.path), password), {});
  test::expectCanonical(parseImport(slurp(second.path), password), {});

  // 8 March 2025 00:30 two hours east of UTC is still the 7th in UTC.
  EXPECT_EQ(aegisExportFileName(std::chrono::system_clock::from_time_t(1741386600 - 7200)),
            "qiro-auth-aegis-2025-03-07.json");

  session_->lock();
  EXPECT_EQ(test::messageOf([&] { (void)exportAegisVault(*session_, password, downloads()); }),
            "Vault is locked");
}

TEST_F(ExportFlowTest, RefusesALockedVault) {
  session_->lock();
  EXPECT_EQ(test::messageOf([&] {
              (void)exportPlaintext(*session_, PlaintextFormat::Json, true, downloads());
            }),
            session_messages::kLocked);
  EXPECT_FALSE(fs::exists(downloads()));
}

}  // namespace
}  // namespace qiro
