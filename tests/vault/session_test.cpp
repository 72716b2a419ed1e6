#include "vault/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "vault/store.h"
#include "vault_test_support.h"

namespace qiro {
namespace {

namespace msg = session_messages;
using test::messageOf;
using test::TempDir;
constexpr auto optionsFor = test::sessionOptions;

constexpr std::string_view kPassphrase = "correct horse battery staple";
constexpr std::string_view kOtherPassphrase = "a different long passphrase";

std::optional<std::string> storedText(const TempDir& dir) {
  return openStore(dir.path() / "data")->readCurrent();
}

VaultAction putAction(const Entry& entry) { return VaultAction::put(entry); }

// A session over a vault that already exists, unlocked.
std::unique_ptr<VaultSession> unlockedSession(const TempDir& dir,
                                              std::string_view passphrase = kPassphrase) {
  auto session = std::make_unique<VaultSession>(optionsFor(dir));
  if (session->start()) {
    EXPECT_TRUE(session->submit(passphrase));
  } else {
    EXPECT_TRUE(session->submit(passphrase, passphrase));
  }
  return session;
}

TEST(SessionTest, CreatesAVaultThatAnotherSessionUnlocks) {
  TempDir dir;
  VaultSession session(optionsFor(dir));
  EXPECT_FALSE(session.start());
  EXPECT_TRUE(session.ready());
  EXPECT_EQ(messageOf([&] { (void)session.submit(kPassphrase, "correct horse battery stapler"); }),
            msg::kMismatch);
  EXPECT_EQ(messageOf([&] { (void)session.submit("too short", "too short"); }),
            envelope_messages::kPassphraseLength);
  EXPECT_FALSE(session.unlocked());
  EXPECT_EQ(storedText(dir), std::nullopt);

  const auto view = session.submit(kPassphrase, kPassphrase);
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["version"], 1);
  EXPECT_TRUE((*view)["entries"].empty());
  EXPECT_EQ((*view)["prefs"]["autoLock"], 300);
  EXPECT_TRUE(session.hasVault());
  EXPECT_TRUE(session.unlocked());
  ASSERT_TRUE(storedText(dir));

  VaultSession other(optionsFor(dir));
  EXPECT_TRUE(other.start());
  EXPECT_TRUE(other.submit(kPassphrase));
}

TEST(SessionTest, EveryUnlockFailureGivesOneMessageAndKeepsNothing) {
  TempDir dir;
  unlockedSession(dir)->lock();
  const std::string good = *storedText(dir);

  VaultSession session(optionsFor(dir));
  ASSERT_TRUE(session.start());
  EXPECT_EQ(messageOf([&] { (void)session.submit(kOtherPassphrase); }), msg::kCouldNotUnlock);
  EXPECT_FALSE(session.unlocked());
  EXPECT_EQ(messageOf([&] { (void)session.view(); }), msg::kLocked);

  // A foreign or damaged envelope reads the same.
  auto foreign = nlohmann::ordered_json::parse(good);
  foreign["app"] = "notes";
  openStore(dir.path() / "data")->writeCurrent(good, foreign.dump());
  EXPECT_EQ(messageOf([&] { (void)session.submit(kPassphrase); }), msg::kCouldNotUnlock);

  // Each attempt reads the store again, so a repaired record unlocks without a restart.
  openStore(dir.path() / "data")->writeCurrent(foreign.dump(), good);
  EXPECT_TRUE(session.submit(kPassphrase));
}

TEST(SessionTest, ViewCarriesNoSecretsAndChangesAreStoredBeforeTheyShow) {
  TempDir dir;
  auto session = unlockedSession(dir);
  const Entry entry = test::entry("Example", "JBSWY3DPEHPK3PXP");
  const auto view = vaultView(session->dispatch(putAction(entry))->document());
  ASSERT_EQ(view["entries"].size(), 1u);
  EXPECT_FALSE(view["entries"][0].contains("secret"));
  EXPECT_EQ(view["entries"][0]["issuer"], "Example");
  EXPECT_EQ(view.dump().find("JBSWY3DPEHPK3PXP"), std::string::npos);
  EXPECT_EQ(session->entrySecret(entry.id), "JBSWY3DPEHPK3PXP");
  EXPECT_EQ(session->entrySecret("no such id"), std::nullopt);

  // Stored: another session sees it.
  EXPECT_EQ(unlockedSession(dir)->view()["entries"].size(), 1u);

  // Action failures carry their message and change nothing.
  EXPECT_EQ(messageOf([&] {
              (void)session->dispatch(nlohmann::json{{"type", "purge"}, {"id", entry.id}});
            }),
            "Move this account to Trash first");
  EXPECT_EQ(session->view()["entries"].size(), 1u);
}

TEST(SessionTest, FailedSaveLeavesTheCommittedDocumentAndStoredTextUnchanged) {
  TempDir dir;
  auto a = unlockedSession(dir);
  auto b = unlockedSession(dir);
  const Entry first = test::entry("First", "JBSWY3DPEHPK3PXP");
  const Entry second = test::entry("Second", "GEZDGNBVGY3TQOJQ");

  (void)a->dispatch(putAction(first));
  const std::string afterA = *storedText(dir);
  EXPECT_TRUE(b->start());  // a repeated start-up while unlocked must not hide A's save
  const auto bBefore = b->view();
  EXPECT_EQ(messageOf([&] { (void)b->dispatch(putAction(second)); }), store_messages::kConflict);
  EXPECT_EQ(b->view(), bBefore);
  EXPECT_EQ(*storedText(dir), afterA);
  // Every later save of B fails the same way, until B reloads.
  EXPECT_EQ(messageOf([&] {
              (void)b->dispatch(nlohmann::json{{"type", "prefs"}, {"prefs", {{"theme", "dark"}}}});
            }),
            store_messages::kConflict);

  b->lock();
  EXPECT_EQ(messageOf([&] { (void)b->dispatch(putAction(second)); }), msg::kLocked);
  ASSERT_TRUE(b->start());
  ASSERT_TRUE(b->submit(kPassphrase));
  EXPECT_EQ(b->view()["entries"].size(), 1u);
  EXPECT_EQ(b->dispatch(putAction(second))->document().entries.size(), 2u);
}

TEST(SessionTest, CreateThatLosesTheRaceToAnotherProcessGetsTheConflict) {
  TempDir dir;
  std::optional<std::string> othersVault;
  // Between this window's sealing and its write, another program creates a vault.
  VaultHooks hooks = test::cheapKeys();
  hooks.beforeCreateWrite = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      int status = 1;
      {
        VaultSession other(optionsFor(dir));
        if (!other.start() && other.submit(kOtherPassphrase, kOtherPassphrase)) status = 0;
      }
      _exit(status);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    othersVault = storedText(dir);
  };
  SessionOptions options = optionsFor(dir);
  options.hooks = &hooks;
  VaultSession session(options);
  ASSERT_FALSE(session.start());
  EXPECT_EQ(messageOf([&] { (void)session.submit(kPassphrase, kPassphrase); }),
            store_messages::kConflict);
  EXPECT_FALSE(session.unlocked());
  ASSERT_TRUE(othersVault);
  EXPECT_EQ(storedText(dir), othersVault);

  // Submitting again with the other program's passphrase opens its vault.
  EXPECT_TRUE(session.submit(kOtherPassphrase, kOtherPassphrase));
  EXPECT_EQ(storedText(dir), othersVault);
}

TEST(SessionTest, CreateAfterAnotherWindowCreatedGetsTheConflictAndKeepsItsVault) {
  TempDir dir;
  VaultSession late(optionsFor(dir));
  ASSERT_FALSE(late.start());  // the create form shows
  (void)unlockedSession(dir, kOtherPassphrase);
  const auto othersVault = storedText(dir);
  ASSERT_TRUE(othersVault);

  EXPECT_EQ(messageOf([&] { (void)late.submit(kPassphrase, kPassphrase); }),
            store_messages::kConflict);
  EXPECT_FALSE(late.unlocked());
  EXPECT_EQ(storedText(dir), othersVault);
  // The other window's passphrase opens the vault it made.
  EXPECT_TRUE(late.submit(kOtherPassphrase, kOtherPassphrase));
  EXPECT_EQ(storedText(dir), othersVault);
}

TEST(SessionTest, OvertakenAttemptsKeepAndWriteNothing) {
  TempDir dir;
  {
    VaultSession session(optionsFor(dir));
    ASSERT_FALSE(session.start());
    const auto attempt = session.beginAttempt();
    session.cancelAttempt();  // the window was hidden before the attempt finished
    EXPECT_EQ(session.submit(attempt, kPassphrase, kPassphrase), std::nullopt);
    EXPECT_FALSE(session.unlocked());
    EXPECT_EQ(storedText(dir), std::nullopt);
  }
  {
    // Hidden while the key was being derived: no vault is created after that.
    VaultSession* self = nullptr;
    VaultHooks hooks = test::cheapKeys();
    hooks.beforeCreateWrite = [&] { self->cancelAttempt(); };
    SessionOptions options = optionsFor(dir);
    options.hooks = &hooks;
    VaultSession session(options);
    self = &session;
    ASSERT_FALSE(session.start());
    EXPECT_EQ(session.submit(kPassphrase, kPassphrase), std::nullopt);
    EXPECT_EQ(storedText(dir), std::nullopt);
  }
  unlockedSession(dir)->lock();
  VaultSession session(optionsFor(dir));
  ASSERT_TRUE(session.start());
  // A wrong passphrase that finishes after the user moved on shows nothing either.
  auto attempt = session.beginAttempt();
  session.cancelAttempt();
  EXPECT_EQ(session.submit(attempt, kOtherPassphrase), std::nullopt);
  attempt = session.beginAttempt();
  session.cancelAttempt();
  EXPECT_EQ(session.submit(attempt, kPassphrase), std::nullopt);
  EXPECT_FALSE(session.unlocked());
}

TEST(SessionTest, LockForgetsEverythingWhileAReadInFlightFinishes) {
  TempDir dir;
  auto session = unlockedSession(dir);
  const std::string secrets[] = {"JBSWY3DPEHPK3PXP", "GEZDGNBVGY3TQOJQ", "MFRGGZDFMZTWQ2LK",
                                 "KRSXG5CTMVRXEZLU", "ONSWG4TFOQ2DKNRX"};
  for (int i = 0; i < 5; ++i) {
    (void)session->dispatch(putAction(test::entry("E" + std::to_string(i), secrets[i])));
  }
  const CommittedPtr reading = session->committed();
  session->lock();
  EXPECT_FALSE(session->unlocked());
  EXPECT_FALSE(session->ready());
  EXPECT_EQ(session->committed(), nullptr);
  EXPECT_EQ(messageOf([&] { (void)session->view(); }), msg::kLocked);
  EXPECT_EQ(messageOf([&] { (void)session->entrySecret("x"); }), msg::kLocked);
  EXPECT_EQ(messageOf([&] {
              (void)session->dispatch(putAction(test::entry("Late", "NBSWY3DPFQQHO33S")));
            }),
            msg::kLocked);
  EXPECT_EQ(reading->document().entries.size(), 5u);

  // What was saved before the lock is exactly what the store holds.
  ASSERT_TRUE(session->start());
  ASSERT_TRUE(session->submit(kPassphrase));
  EXPECT_EQ(session->view()["entries"].size(), 5u);
  EXPECT_EQ(unlockedSession(dir)->view()["entries"].size(), 5u);
}

TEST(SessionTest, UnusableStoreMakesStartFail) {
  TempDir dir;
  SessionOptions options = optionsFor(dir);
  std::filesystem::create_directories(dir.path());
  std::ofstream(dir.path() / "data") << "a file where the data folder should be";
  VaultSession session(options);
  EXPECT_EQ(messageOf([&] { (void)session.start(); }), store_messages::kCannotOpen);
  EXPECT_FALSE(session.ready());
  EXPECT_EQ(messageOf([&] { (void)session.submit(kPassphrase, kPassphrase); }),
            store_messages::kCannotOpen);
}

// A real file system over a folder for the test's lifetime: a small tmpfs of its own, or the
// folder bound onto itself read-only. Root only (the CI runs as root; root ignores the mode
// bits, so a read-only folder has to be a mount).
class Mount {
 public:
  static std::optional<Mount> tmpfs(const std::filesystem::path& at) {
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0) return std::nullopt;
    return Mount(at);
  }
  static std::optional<Mount> readOnly(const std::filesystem::path& at) {
    if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::nullopt;
    Mount bound(at);
    if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return std::nullopt;
    }
    return bound;
  }
  Mount(Mount&& other) noexcept : at_(std::exchange(other.at_, {})) {}
  Mount& operator=(Mount&& other) noexcept {
    std::swap(at_, other.at_);
    return *this;
  }
  ~Mount() {
    if (!at_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }

 private:
  explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

// Writes into `file` until the file system has not one byte left.
void fillUp(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<char> block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// A full disk or a read-only vault folder: the vault, stored and closed normally, still
// unlocks and shows its secrets; every change fails as a save does.
TEST(SessionTest, AFullDiskOrAReadOnlyFolderStillUnlocksAndRefusesChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for the mounts";
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "read-only folder");
    TempDir dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    std::optional<Mount> disk;
    if (full) {
      disk = Mount::tmpfs(data);
      ASSERT_TRUE(disk) << "tmpfs";
    }
    const Entry kept = test::entry("Kept", "GEZDGNBVGY3TQOJQ");
    (void)unlockedSession(dir)->dispatch(putAction(kept));
    const auto file = VaultStore::pathFor(data);
    ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));

    std::optional<Mount> folder;
    if (full) {
      fillUp(data / "filler");
    } else {
      folder = Mount::readOnly(file.parent_path());
      ASSERT_TRUE(folder) << "read-only bind mount";
    }

    VaultSession session(optionsFor(dir));
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.submit(kPassphrase));
    EXPECT_EQ(session.view()["entries"][0]["issuer"], "Kept");
    EXPECT_EQ(session.entrySecret(kept.id), kept.secret);
    EXPECT_EQ(messageOf([&] { (void)session.dispatch(putAction(test::entry("New"))); }),
              store_messages::kSaveFailed);
    EXPECT_EQ(session.view()["entries"].size(), 1U);
    session.lock();
    ASSERT_TRUE(session.start());
    EXPECT_TRUE(session.submit(kPassphrase));
  }
}

}  // namespace
}  // namespace qiro
