#include "vault/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

VaultDocument vaultWithOneEntry() {
  VaultDocument doc = emptyVault();
  PartialEntry p;
  p.issuer = "Example";
  p.secret = "JBSWY3DPEHPK3PXP";
  doc.entries.push_back(makeEntry(p));
  return doc;
}

// A persist step that records what it stored and can be held or made to fail.
struct FakeStore {
  std::mutex mutex;
  std::vector<VaultDocument> stored;
  std::atomic<bool> inside{false};
  std::atomic<bool> overlapped{false};
  std::atomic<int> failNext{0};
  std::shared_future<void> gate;  // when valid, persist waits for it

  VaultDispatcher::Persist persist() {
    return [this](const VaultDocument& doc) {
      if (inside.exchange(true)) overlapped = true;
      if (gate.valid()) gate.wait();
      if (failNext > 0) {
        --failNext;
        inside = false;
        throw UserError("Another window changed this vault. Lock and unlock to reload it.");
      }
      {
        std::lock_guard lock(mutex);
        stored.push_back(doc);
      }
      inside = false;
    };
  }
};

TEST(Dispatcher, AppliesActionsInOrderAndCommitsWhatWasStored) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());
  for (int i = 1; i <= 40; ++i) {
    const CommittedPtr doc = dispatcher.dispatch(VaultAction::use(id, i));
    EXPECT_EQ(doc->document().entries[0].used, i);
    EXPECT_EQ(doc->document().entries[0].lastUsed, i);
    EXPECT_EQ(dispatcher.committed(), doc);
  }
  ASSERT_EQ(store.stored.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i)
    EXPECT_EQ(store.stored[i].entries[0].lastUsed, double(i + 1));
  EXPECT_EQ(dispatcher.snapshot(), store.stored.back());
}

TEST(Dispatcher, ReadersSeeTheLastStoredDocumentWhileASaveRuns) {
  FakeStore store;
  std::promise<void> release;
  store.gate = release.get_future().share();
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());
  const CommittedPtr before = dispatcher.committed();

  std::thread lane([&] { (void)dispatcher.dispatch(VaultAction::favorite(id)); });
  while (!store.inside) std::this_thread::yield();  // the save is in progress
  // Reading does not wait for it, and shows nothing half-applied.
  EXPECT_EQ(dispatcher.committed(), before);
  EXPECT_FALSE(dispatcher.snapshot().entries[0].favorite);
  release.set_value();
  lane.join();
  EXPECT_TRUE(dispatcher.committed()->document().entries[0].favorite);
  // A reader's copy stays whole after the change.
  EXPECT_FALSE(before->document().entries[0].favorite);
}

TEST(Dispatcher, FailedPersistOrActionKeepsTheCommittedDocument) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());

  store.failNext = 1;
  EXPECT_EQ(test::messageOf([&] { (void)dispatcher.dispatch(VaultAction::favorite(id)); }),
            "Another window changed this vault. Lock and unlock to reload it.");
  EXPECT_EQ(dispatcher.snapshot(), start);

  EXPECT_NE(test::messageOf([&] {
              (void)dispatcher.dispatch(VaultAction::setPrefs({.autoLock = 4}));
            }).find("prefs.autoLock"),
            std::string::npos);
  EXPECT_EQ(test::messageOf([&] { (void)dispatcher.dispatch(VaultAction::purge(newUuid())); }),
            "Account no longer exists");
  EXPECT_TRUE(store.stored.empty());
  EXPECT_EQ(dispatcher.snapshot(), start);

  // The next action starts from the last committed document.
  const CommittedPtr after = dispatcher.dispatch(VaultAction::favorite(id));
  EXPECT_TRUE(after->document().entries[0].favorite);
  EXPECT_EQ(after->document().entries[0].used, 0);
}

TEST(Dispatcher, ActionsAfterCloseFailAndReadersSeeALockedVault) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());
  const CommittedPtr reader = dispatcher.committed();
  dispatcher.close();

  EXPECT_EQ(test::messageOf([&] { (void)dispatcher.dispatch(VaultAction::favorite(id)); }),
            "Vault is locked");
  EXPECT_TRUE(store.stored.empty());
  EXPECT_EQ(dispatcher.committed(), nullptr);
  EXPECT_TRUE(dispatcher.closed());
  // A read that began before the lock finishes on its copy.
  EXPECT_EQ(reader->document(), start);

  const VaultDocument held = dispatcher.snapshot();
  EXPECT_TRUE(held.entries.empty());
  EXPECT_EQ(held.prefs, start.prefs);
}

TEST(Dispatcher, RefusesAnInvalidStartingDocument) {
  VaultDocument bad = vaultWithOneEntry();
  bad.entries[0].digits = 12;
  FakeStore store;
  EXPECT_THROW(VaultDispatcher(bad, store.persist()), ValidationError);
}

}  // namespace
}  // namespace qiro
