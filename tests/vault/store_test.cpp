#include "vault/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "vault/envelope.h"
#include "vault/vault_hooks.h"
#include "vault_test_support.h"

namespace qiro {
namespace {

namespace msg = store_messages;
using test::messageOf;
using test::TempDir;

std::string read(VaultStore& store) { return store.readCurrent().value_or("<none>"); }

// Raw access to the database, as another program (or an older copy of this one) would have.
void sql(const std::filesystem::path& path, const std::string& statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

long long sqlNumber(const std::filesystem::path& path, const std::string& query) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr);
  long long value = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// Runs `body` in a child process and returns its exit status; the child never returns to
// the test runner.
template <class Body>
pid_t spawn(Body&& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum WriteOutcome { kWritten = 0, kConflicted = 2, kOtherFailure = 3 };

int tryWrite(const std::filesystem::path& dataDir, const std::optional<std::string>& expected,
             const std::string& text) {
  auto store = openStore(dataDir);
  const std::string message = messageOf([&] { store->writeCurrent(expected, text); });
  if (message.empty()) return kWritten;
  return message == msg::kConflict ? kConflicted : kOtherFailure;
}

TEST(StoreTest, CreatesAPrivateStoreAndWritesOnlyOverTheExpectedText) {
  TempDir dir;
  auto store = openStore(dir.path());
  const auto file = VaultStore::pathFor(dir.path());
  EXPECT_EQ(file.filename(), "norvo-auth-v1.sqlite3");
  EXPECT_EQ(file.parent_path().filename(), std::string(kApplicationId));

  struct stat st {};
  ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(sqlNumber(file, "PRAGMA user_version"), 1);

  EXPECT_EQ(store->readCurrent(), std::nullopt);
  store->writeCurrent(std::nullopt, "first");
  EXPECT_EQ(read(*store), "first");

  // A create over an existing record, and a save from a stale text, are both conflicts.
  EXPECT_EQ(messageOf([&] { store->writeCurrent(std::nullopt, "second"); }), msg::kConflict);
  EXPECT_EQ(messageOf([&] { store->writeCurrent("firs", "second"); }), msg::kConflict);
  EXPECT_EQ(messageOf([&] { store->writeCurrent("first ", "second"); }), msg::kConflict);
  EXPECT_EQ(read(*store), "first");

  store->writeCurrent("first", "second");
  EXPECT_EQ(read(*store), "second");

  // Reopening sees the committed text.
  store.reset();
  EXPECT_EQ(read(*openStore(dir.path())), "second");
}

TEST(StoreTest, RecordsUnderOtherKeysAreNeverTouched) {
  TempDir dir;
  auto store = openStore(dir.path());
  const auto file = VaultStore::pathFor(dir.path());
  sql(file, "INSERT INTO vault (key, value) VALUES ('other', 'kept'), ('current''--', 'x')");
  store->writeCurrent(std::nullopt, "a");
  store->writeCurrent("a", "b'); DROP TABLE vault; --");
  EXPECT_EQ(read(*store), "b'); DROP TABLE vault; --");
  EXPECT_EQ(sqlNumber(file, "SELECT count(*) FROM vault WHERE key = 'other' AND value = 'kept'"),
            1);
  EXPECT_EQ(sqlNumber(file, "SELECT count(*) FROM vault"), 3);
}

TEST(StoreTest, OpeningFailsOnAnUnusableStore) {
  TempDir dir;
  // The data folder is a file.
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_EQ(messageOf([&] { (void)openStore(dir.path() / "file"); }), msg::kCannotOpen);

  // Not a database.
  const auto file = VaultStore::pathFor(dir.path() / "garbage");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << std::string(4096, 'g');
  EXPECT_EQ(messageOf([&] { (void)openStore(dir.path() / "garbage"); }), msg::kCannotOpen);

  // A layout written by a newer program is left alone.
  (void)openStore(dir.path() / "newer");
  sql(VaultStore::pathFor(dir.path() / "newer"), "PRAGMA user_version = 2");
  EXPECT_EQ(messageOf([&] { (void)openStore(dir.path() / "newer"); }), msg::kCannotOpen);
}

TEST(StoreTest, ClosedConnectionReportsReadAndSaveFailures) {
  TempDir dir;
  auto store = openStore(dir.path());
  store->close();
  EXPECT_EQ(messageOf([&] { (void)store->readCurrent(); }), msg::kCannotRead);
  EXPECT_EQ(messageOf([&] { store->writeCurrent(std::nullopt, "x"); }), msg::kSaveFailed);
}

TEST(StoreTest, SecondProcessWithTheSameStoredTextGetsTheConflict) {
  TempDir dir;
  auto store = openStore(dir.path());
  store->writeCurrent(std::nullopt, "T0");
  const auto seen = store->readCurrent();

  // Another process, holding the same text, saves first.
  EXPECT_EQ(waitFor(spawn([&] { return tryWrite(dir.path(), seen, "T1 from the other process"); })),
            kWritten);
  EXPECT_EQ(messageOf([&] { store->writeCurrent(seen, "T2"); }), msg::kConflict);
  EXPECT_EQ(read(*store), "T1 from the other process");
  // And it stays in conflict until it reloads.
  EXPECT_EQ(messageOf([&] { store->writeCurrent(seen, "T3"); }), msg::kConflict);
  store->writeCurrent(store->readCurrent(), "T4");
  EXPECT_EQ(read(*store), "T4");
}

TEST(StoreTest, OfTwoSimultaneousWritersExactlyOneWins) {
  TempDir dir;
  openStore(dir.path())->writeCurrent(std::nullopt, "T0");
  for (int round = 0; round < 5; ++round) {
    const std::string expected = round == 0 ? "T0" : read(*openStore(dir.path()));
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    children.reserve(2);
    for (int i = 0; i < 2; ++i) {
      children.push_back(spawn([&, i] {
        close(gate[1]);
        char c;
        (void)!::read(gate[0], &c, 1);  // released together when the parent closes the pipe
        return tryWrite(dir.path(), expected,
                        "round " + std::to_string(round) + " writer " + std::to_string(i));
      }));
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<int> outcomes;
    outcomes.reserve(children.size());
    for (pid_t pid : children) outcomes.push_back(waitFor(pid));
    std::sort(outcomes.begin(), outcomes.end());
    ASSERT_EQ(outcomes, (std::vector<int>{kWritten, kConflicted})) << "round " << round;
    const std::string stored = read(*openStore(dir.path()));
    EXPECT_TRUE(stored.starts_with("round " + std::to_string(round) + " writer ")) << stored;
  }
}

TEST(StoreTest, WriteThatRunsOutOfRoomKeepsThePreviousEnvelopeOpenable) {
  TempDir dir;
  const auto key = newKey("correct horse battery staple", 1000);
  VaultDocument doc = emptyVault();
  const std::string before = envelopeText(sealDocument(doc, key.key, key.salt));
  VaultHooks hooks;
  auto store = openStore(dir.path(), kAppId, &hooks);
  store->writeCurrent(std::nullopt, before);

  for (int i = 0; i < 20; ++i) {
    Entry e = test::entry("Issuer " + std::to_string(i));
    e.note.assign(10000, 'n');
    doc.entries.push_back(std::move(e));
  }
  const std::string bigger = envelopeText(sealDocument(doc, key.key, key.salt));
  hooks.maxPages = 1;  // no room beyond the pages already used
  EXPECT_EQ(messageOf([&] { store->writeCurrent(before, bigger); }), msg::kSaveFailed);
  EXPECT_EQ(read(*store), before);

  auto other = openStore(dir.path());
  const auto stored = other->readCurrent();
  ASSERT_TRUE(stored);
  EXPECT_EQ(openEnvelope(readEnvelope(*stored), key.key), emptyVault());

  // The failed save left nothing behind that blocks the next one, and the text it was
  // checked against is still the right one.
  hooks.maxPages = 1'000'000;
  store->writeCurrent(before, bigger);
  EXPECT_EQ(read(*other), bigger);
}

TEST(StoreTest, WriterKilledMidWriteLeavesOneWholeEnvelope) {
  TempDir dir;
  const auto key = newKey("correct horse battery staple", 1000);
  // Two large envelopes, so that a write takes long enough to be interrupted.
  std::vector<std::string> texts;
  for (int version = 0; version < 2; ++version) {
    VaultDocument doc = emptyVault();
    for (int i = 0; i < 150; ++i) {
      Entry e = test::entry("Issuer " + std::to_string(i));
      e.note.assign(10000, version == 0 ? 'a' : 'b');
      doc.entries.push_back(std::move(e));
    }
    texts.push_back(envelopeText(sealDocument(doc, key.key, key.salt)));
  }
  openStore(dir.path())->writeCurrent(std::nullopt, texts[0]);

  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    const std::string start = read(*openStore(dir.path()));
    const pid_t writer = spawn([&] {
      auto store = openStore(dir.path());
      std::string current = start;
      for (std::size_t i = 0;; ++i) {
        const std::string& next = texts[(current == texts[0]) ? 1 : 0];
        store->writeCurrent(current, next);
        current = next;
      }
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
    kill(writer, SIGKILL);
    waitFor(writer);

    const std::string stored = read(*openStore(dir.path()));
    ASSERT_TRUE(stored == texts[0] || stored == texts[1])
        << "round " << round << ": " << stored.size() << " bytes";
  }
  const std::string last = read(*openStore(dir.path()));
  EXPECT_EQ(openEnvelope(readEnvelope(last), key.key).entries.size(), 150u);
}

}  // namespace
}  // namespace qiro
