#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>

#include "vault/downloads.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_test_support.h"

namespace qiro {
namespace {

namespace msg = session_messages;
using namespace std::chrono_literals;
using test::messageOf;
using test::TempDir;
constexpr auto optionsFor = test::sessionOptions;

constexpr std::string_view kVaultPassphrase = "correct horse battery staple";
constexpr std::string_view kBackupPassphrase = "backup passphrase of my own";
constexpr std::string_view kNewPassphrase = "brand new vault passphrase";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t downloads(const TempDir& dir) {
  const auto folder = dir.path() / "Downloads";
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

std::optional<std::string> storedText(const TempDir& dir) {
  return openStore(dir.path() / "data")->readCurrent();
}

VaultAction putAction(const Entry& entry) { return VaultAction::put(entry); }

class FlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<VaultSession>(optionsFor(dir));
    ASSERT_FALSE(session->start());
    ASSERT_TRUE(session->submit(kVaultPassphrase, kVaultPassphrase));
    (void)session->dispatch(putAction(test::entry("Original", "JBSWY3DPEHPK3PXP")));
  }

  // Locks and unlocks again with `passphrase`; returns whether it opened.
  bool relock(std::string_view passphrase) {
    session->lock();
    EXPECT_TRUE(session->start());
    try {
      return session->submit(passphrase).has_value();
    } catch (const UserError&) {
      return false;
    }
  }

  std::vector<std::string> issuers() {
    std::vector<std::string> names;
    const auto view = session->view();
    for (const auto& e : view["entries"]) names.push_back(e["issuer"]);
    return names;
  }

  TempDir dir;
  std::unique_ptr<VaultSession> session;
};

TEST_F(FlowsTest, BackupOpensOnlyWithItsOwnPassphrase) {
  const Download backup = session->backup(kBackupPassphrase);
  EXPECT_EQ(backup.name, backupFileName(std::chrono::system_clock::now()));
  EXPECT_EQ(backup.path.parent_path(), dir.path() / "Downloads");
  struct stat st {};
  ASSERT_EQ(stat(backup.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string text = slurp(backup.path);
  const auto envelope = readEnvelope(text);
  // Its own salt, not the vault's; the vault's stored text is untouched.
  EXPECT_NE(envelope.salt, readEnvelope(*storedText(dir)).salt);
  EXPECT_EQ(
      openEnvelope(envelope, deriveKey(kBackupPassphrase, envelope.salt, 1000)).entries[0].issuer,
      "Original");
  EXPECT_THROW((void)openEnvelope(envelope, deriveKey(kVaultPassphrase, envelope.salt, 1000)),
               EnvelopeAuthError);

  // A second backup on the same day never replaces the first.
  const Download again = session->backup(kBackupPassphrase);
  EXPECT_NE(again.path, backup.path);
  EXPECT_EQ(slurp(backup.path), text);

  EXPECT_EQ(messageOf([&] { (void)session->backup("short"); }),
            envelope_messages::kPassphraseLength);
}

TEST_F(FlowsTest, RestoreReplacesTheVaultAfterASafetyCopy) {
  const Download backup = session->backup(kBackupPassphrase);
  (void)session->dispatch(putAction(test::entry("Added later", "GEZDGNBVGY3TQOJQ")));
  (void)session->dispatch(
      nlohmann::json{{"type", "prefs"}, {"prefs", {{"theme", "dark"}, {"autoLock", 15}}}});
  const std::string before = *storedText(dir);

  const Download safety = session->restore(slurp(backup.path), kBackupPassphrase);
  EXPECT_TRUE(safety.name.starts_with("qiro-auth-before-restore-"));
  EXPECT_TRUE(safety.name.ends_with(".norvo"));
  EXPECT_EQ(slurp(safety.path), before);
  EXPECT_EQ(issuers(), std::vector<std::string>{"Original"});
  EXPECT_EQ(session->view()["prefs"]["theme"], "light");

  // Still the vault passphrase after the next lock, not the backup's.
  EXPECT_FALSE(relock(kBackupPassphrase));
  ASSERT_TRUE(relock(kVaultPassphrase));
  EXPECT_EQ(issuers(), std::vector<std::string>{"Original"});
  EXPECT_EQ(session->view()["prefs"]["autoLock"], 300);

  // The safety copy restores with the vault passphrase of its time.
  (void)session->restore(slurp(safety.path), kVaultPassphrase);
  EXPECT_EQ(issuers(), (std::vector<std::string>{"Original", "Added later"}));
  EXPECT_EQ(session->view()["prefs"]["theme"], "dark");
}

TEST_F(FlowsTest, RefusedRestoresOfferNoSafetyCopyAndChangeNothing) {
  const std::string backup = slurp(session->backup(kBackupPassphrase).path);
  const std::size_t files = downloads(dir);
  const std::string stored = *storedText(dir);
  const auto view = session->view();

  auto foreign = nlohmann::ordered_json::parse(backup);
  foreign["app"] = "notes";
  // A valid backup whose vault, once restored, is over the save limit (written by hand: the
  // program never writes one).
  std::string full;
  {
    VaultDocument big;
    for (int i = 0; i < 10000; ++i) {
      Entry e = test::entry("Issuer " + std::to_string(i), "JBSWY3DPEHPK3PXP");
      e.note = std::string(240, 'n');
      big.entries.push_back(std::move(e));
    }
    const std::string plain = serializeVault(big);
    ASSERT_GT(plain.size(), kMaxPlaintextBytes);
    const NewKey key = newKey(kBackupPassphrase, 1000);
    full = envelopeText(sealPlaintext(plain, key.key, key.salt));
    ASSERT_LE(full.size(), kMaxEnvelopeChars);
  }
  struct Case {
    std::string text;
    std::string_view passphrase;
    std::string expected;
  } cases[] = {
      {backup, "wrong backup passphrase", msg::kCouldNotRestore},
      {foreign.dump(), kBackupPassphrase, envelope_messages::kUnsupported},
      {"{\"version\":1}", kBackupPassphrase, envelope_messages::kUnsupported},
      {std::string(kMaxEnvelopeChars + 1, ' '), kBackupPassphrase, envelope_messages::kTooLarge},
      {"[", kBackupPassphrase, "Backup is not valid JSON (at byte 2)"},
      {full, kBackupPassphrase, envelope_messages::kVaultFull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf([&] { (void)session->restore(c.text, c.passphrase); }), c.expected);
  }
  EXPECT_EQ(downloads(dir), files);
  EXPECT_EQ(*storedText(dir), stored);
  EXPECT_EQ(session->view(), view);
}

TEST_F(FlowsTest, RestoreFileSizeIsCheckedBeforeReading) {
  const auto big = dir.path() / "big.norvo";
  std::ofstream(big) << std::string(kMaxEnvelopeChars + 1, ' ');
  EXPECT_EQ(messageOf([&] { (void)session->restoreFile(big, kBackupPassphrase); }),
            envelope_messages::kTooLarge);
  const auto exact = dir.path() / "exact.norvo";
  std::ofstream(exact) << std::string(kMaxEnvelopeChars, ' ');
  EXPECT_TRUE(messageOf([&] {
                (void)session->restoreFile(exact, kBackupPassphrase);
              }).starts_with("Backup is not valid JSON"));
  EXPECT_EQ(
      messageOf([&] { (void)session->restoreFile(dir.path() / "missing", kBackupPassphrase); }),
      msg::kCouldNotRestore);

  const Download backup = session->backup(kBackupPassphrase);
  EXPECT_NO_THROW((void)session->restoreFile(backup.path, kBackupPassphrase));
}

TEST_F(FlowsTest, RestoreFileReadsOnlyRegularFiles) {
  const auto fifo = dir.path() / "pipe.norvo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = dir.path() / "folder.norvo";
  std::filesystem::create_directory(folder);
  const std::string view = session->view().dump();

  // A FIFO nobody writes to must be refused at once, not waited on; should it block, a
  // writer is opened to free it and the test fails instead of hanging.
  auto reading = std::async(std::launch::async, [&] {
    return messageOf([&] { (void)session->restoreFile(fifo, kBackupPassphrase); });
  });
  if (reading.wait_for(30s) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "restoring from a FIFO blocked";
  }
  EXPECT_EQ(reading.get(), msg::kNotRegularFile);
  for (const std::filesystem::path& special :
       {folder, std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/null")}) {
    EXPECT_EQ(messageOf([&] { (void)session->restoreFile(special, kBackupPassphrase); }),
              msg::kNotRegularFile)
        << special;
  }
  EXPECT_EQ(session->view().dump(), view);
  EXPECT_EQ(downloads(dir), 0u);
  session->lock();
}

TEST_F(FlowsTest, PassphraseChangeReencryptsAndOldBackupsKeepTheirs) {
  const Download oldBackup = session->backup(kBackupPassphrase);
  const std::string oldSalt = readEnvelope(*storedText(dir)).salt;

  EXPECT_EQ(
      messageOf([&] { session->changePassphrase(kNewPassphrase, "something else entirely"); }),
      msg::kMismatch);
  EXPECT_EQ(messageOf([&] { session->changePassphrase("short", "short"); }),
            envelope_messages::kPassphraseLength);
  EXPECT_EQ(readEnvelope(*storedText(dir)).salt, oldSalt);

  session->changePassphrase(kNewPassphrase, kNewPassphrase);
  EXPECT_NE(readEnvelope(*storedText(dir)).salt, oldSalt);
  // Saves go on under the new key.
  (void)session->dispatch(putAction(test::entry("After change", "GEZDGNBVGY3TQOJQ")));

  EXPECT_FALSE(relock(kVaultPassphrase));
  ASSERT_TRUE(relock(kNewPassphrase));
  EXPECT_EQ(issuers(), (std::vector<std::string>{"Original", "After change"}));
  (void)session->restore(slurp(oldBackup.path), kBackupPassphrase);
  EXPECT_EQ(issuers(), std::vector<std::string>{"Original"});
}

TEST_F(FlowsTest, PassphraseChangeAfterAnotherWindowSavedFailsAndKeepsTheOldPassphrase) {
  VaultSession other(optionsFor(dir));
  ASSERT_TRUE(other.start());
  ASSERT_TRUE(other.submit(kVaultPassphrase));
  (void)other.dispatch(putAction(test::entry("Other window", "GEZDGNBVGY3TQOJQ")));

  EXPECT_EQ(messageOf([&] { session->changePassphrase(kNewPassphrase, kNewPassphrase); }),
            store_messages::kConflict);
  other.lock();
  EXPECT_FALSE(relock(kNewPassphrase));
  EXPECT_TRUE(relock(kVaultPassphrase));
}

TEST_F(FlowsTest, ActionsRequestedDuringAPassphraseChangeAreSavedUnderTheNewKey) {
  const std::string secrets[] = {"GEZDGNBVGY3TQOJQ", "MFRGGZDFMZTWQ2LK", "KRSXG5CTMVRXEZLU",
                                 "ONSWG4TFOQ2DKNRX", "NBSWY3DPFQQHO33S", "OBQXG43XN5ZGIMJS"};
  // In the order the lane runs them: some saves before the change, some after.
  for (int i = 0; i < 6; ++i) {
    if (i == 3) session->changePassphrase(kNewPassphrase, kNewPassphrase);
    (void)session->dispatch(putAction(test::entry("W" + std::to_string(i), secrets[i])));
  }
  // Whether each came before or after the change, all of it opens with the new passphrase.
  ASSERT_TRUE(relock(kNewPassphrase));
  EXPECT_EQ(issuers().size(), 7u);
}

TEST(FlowsLockedTest, FlowsNeedAnUnlockedVault) {
  TempDir dir;
  {
    VaultSession creator(optionsFor(dir));
    ASSERT_FALSE(creator.start());
    ASSERT_TRUE(creator.submit(kVaultPassphrase, kVaultPassphrase));
    const Download backup = creator.backup(kBackupPassphrase);
    creator.lock();

    VaultSession session(optionsFor(dir));
    ASSERT_TRUE(session.start());
    EXPECT_EQ(messageOf([&] { (void)session.backup(kBackupPassphrase); }), msg::kUnlockFirst);
    EXPECT_EQ(messageOf([&] { (void)session.restore(slurp(backup.path), kBackupPassphrase); }),
              msg::kUnlockCurrentFirst);
    EXPECT_EQ(messageOf([&] { session.changePassphrase(kNewPassphrase, kNewPassphrase); }),
              msg::kUnlockFirst);
  }
}

// --- downloads ------------------------------------------------------------------------------

TEST(DownloadsTest, NeverOverwritesAndNumbersBeforeTheExtension) {
  TempDir dir;
  const auto folder = dir.path() / "new" / "Downloads";
  const Download a = writeDownload(folder, "qiro-auth-UNENCRYPTED.csv", "one");
  const Download b = writeDownload(folder, "qiro-auth-UNENCRYPTED.csv", "two");
  const Download c = writeDownload(folder, "qiro-auth-UNENCRYPTED.csv", "three");
  const Download d = writeDownload(folder, "README", "four");
  const Download e = writeDownload(folder, "README", "five");
  EXPECT_EQ(a.name, "qiro-auth-UNENCRYPTED.csv");
  EXPECT_EQ(b.name, "qiro-auth-UNENCRYPTED (1).csv");
  EXPECT_EQ(c.name, "qiro-auth-UNENCRYPTED (2).csv");
  EXPECT_EQ(e.name, "README (1)");
  EXPECT_EQ(slurp(a.path), "one");
  EXPECT_EQ(slurp(c.path), "three");
  struct stat st {};
  ASSERT_EQ(stat(c.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (const char* bad : {"", ".", "..", "../escape.txt", "a/b.txt"}) {
    EXPECT_EQ(messageOf([&] { (void)writeDownload(folder, bad, "x"); }), kDownloadFailed) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new" / "escape.txt"));
}

TEST(DownloadsTest, NamesUseTheUtcDateAndMilliseconds) {
  using namespace std::chrono;
  // 8 March 2025 00:30 at UTC+2 is still 7 March in UTC.
  const auto t = sys_days{2025y / March / 7} + 22h + 30min + 123ms;
  EXPECT_EQ(backupFileName(t), "qiro-auth-2025-03-07.norvo");
  EXPECT_EQ(safetyCopyFileName(t), "qiro-auth-before-restore-1741386600123.norvo");
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

TEST(BackupFileTest, OpensWithItsOwnPassphraseOnly) {
  const test::TempDir dir;
  auto session = std::make_unique<VaultSession>(test::sessionOptions(dir));
  (void)session->start();
  ASSERT_TRUE(session->submit("vault passphrase 1", "vault passphrase 1"));
  (void)session->dispatch(VaultAction::put(test::entry("Example")));
  const std::string text = session->backupText("backup passphrase 1");
  const VaultDocument opened = openBackup(text, "backup passphrase 1", 1000);
  ASSERT_EQ(opened.entries.size(), 1u);
  EXPECT_EQ(opened.entries[0].issuer, "Example");
  EXPECT_THROW((void)openBackup(text, "vault passphrase 1", 1000), EnvelopeAuthError);
  EXPECT_EQ(test::messageOf([&] { (void)openBackup(text.substr(1), "x", 1000); }).substr(0, 24),
            "Backup is not valid JSON");
}

TEST(BackupFileTest, NewFileIsPrivateAndNeverReplacesOne) {
  const test::TempDir dir;
  const auto file = dir.path() / "backup.norvo";
  ASSERT_TRUE(writeNewFile(file, "first"));
  EXPECT_EQ((std::filesystem::status(file).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(writeNewFile(file, "second"));
  EXPECT_EQ(readBackupFile(file), "first");
  std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
  EXPECT_FALSE(writeNewFile(dir.path() / "link", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
  EXPECT_THROW((void)writeNewFile(dir.path() / "missing" / "file", "x"), std::system_error);
}

}  // namespace
}  // namespace qiro
