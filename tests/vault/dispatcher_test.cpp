#include "vault/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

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

std::string message(std::future<VaultDocument>& f) {
  try {
    (void)f.get();
  } catch (const UserError& e) {
    return e.what();
  }
  return {};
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

TEST(Dispatcher, AppliesActionsOneAtATimeInOrder) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());
  std::vector<std::future<VaultDocument>> results;
  for (int i = 1; i <= 40; ++i) results.push_back(dispatcher.dispatch(VaultAction::use(id, i)));
  for (int i = 1; i <= 40; ++i) {
    const VaultDocument doc = results[static_cast<std::size_t>(i - 1)].get();
    EXPECT_EQ(doc.entries[0].used, i);
    EXPECT_EQ(doc.entries[0].lastUsed, i);
  }
  ASSERT_EQ(store.stored.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(store.stored[i].entries[0].lastUsed, double(i + 1));
  EXPECT_EQ(dispatcher.snapshot(), store.stored.back());
}

TEST(Dispatcher, ConcurrentCallersNeverLoseOrOverlapChanges) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::future<VaultDocument>> mine;
      for (int i = 0; i < 25; ++i) mine.push_back(dispatcher.dispatch(VaultAction::use(id, t)));
      for (auto& f : mine) (void)f.get();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(store.overlapped);
  EXPECT_EQ(dispatcher.snapshot().entries[0].used, 100);
  for (std::size_t i = 0; i < store.stored.size(); ++i) {
    EXPECT_EQ(store.stored[i].entries[0].used, static_cast<std::int64_t>(i + 1));
  }
}

TEST(Dispatcher, FailedPersistOrActionKeepsTheCommittedDocument) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());

  store.failNext = 1;
  auto failed = dispatcher.dispatch(VaultAction::favorite(id));
  EXPECT_EQ(message(failed),
            "Another window changed this vault. Lock and unlock to reload it.");
  EXPECT_EQ(dispatcher.snapshot(), start);

  auto invalid = dispatcher.dispatch(VaultAction::setPrefs({{"autoLock", 4}}));
  EXPECT_NE(message(invalid).find("prefs.autoLock"), std::string::npos);
  auto unknown = dispatcher.dispatch(VaultAction::purge(newUuid()));
  EXPECT_EQ(message(unknown), "Account no longer exists");
  EXPECT_TRUE(store.stored.empty());
  EXPECT_EQ(dispatcher.snapshot(), start);

  // The next action starts from the last committed document.
  const VaultDocument after = dispatcher.dispatch(VaultAction::favorite(id)).get();
  EXPECT_TRUE(after.entries[0].favorite);
  EXPECT_EQ(after.entries[0].used, 0);
}

TEST(Dispatcher, ActionsStartingAfterCloseFailEvenIfQueuedBefore) {
  FakeStore store;
  std::promise<void> release;
  store.gate = release.get_future().share();
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());

  auto first = dispatcher.dispatch(VaultAction::favorite(id));
  while (!store.inside) std::this_thread::yield();  // the first one is being stored
  auto second = dispatcher.dispatch(VaultAction::favorite(id));
  bool jobRan = false;
  auto job = dispatcher.exclusive([&](const VaultDocument&) { jobRan = true; });
  dispatcher.close();
  release.set_value();

  EXPECT_TRUE(first.get().entries[0].favorite);  // started before close: stored and returned
  EXPECT_EQ(message(second), "Vault is locked");
  EXPECT_THROW(job.get(), UserError);
  EXPECT_FALSE(jobRan);
  auto later = dispatcher.dispatch(VaultAction::favorite(id));
  EXPECT_EQ(message(later), "Vault is locked");
  EXPECT_EQ(store.stored.size(), 1u);

  const VaultDocument held = dispatcher.snapshot();
  EXPECT_TRUE(held.entries.empty());
  EXPECT_EQ(held.prefs, start.prefs);
  EXPECT_TRUE(dispatcher.closed());
}

TEST(Dispatcher, IdleWaitsForEarlierActionsWhateverTheirOutcome) {
  FakeStore store;
  std::promise<void> release;
  store.gate = release.get_future().share();
  const VaultDocument start = vaultWithOneEntry();
  VaultDispatcher dispatcher(start, store.persist());
  store.failNext = 1;
  auto failing = dispatcher.dispatch(VaultAction::favorite(start.entries[0].id));
  auto ok = dispatcher.dispatch(VaultAction::trash(start.entries[0].id));
  auto idle = dispatcher.whenIdle();
  EXPECT_EQ(idle.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  idle.get();
  EXPECT_EQ(failing.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(ok.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(dispatcher.snapshot().entries[0].deleted);
  dispatcher.idle();  // nothing queued: returns
}

TEST(Dispatcher, ExclusiveJobHoldsTheQueue) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  const std::string id = start.entries[0].id;
  VaultDispatcher dispatcher(start, store.persist());

  auto before = dispatcher.dispatch(VaultAction::favorite(id));
  std::promise<void> jobStarted, finishJob;
  auto job = dispatcher.exclusive([&](const VaultDocument& committed) {
    jobStarted.set_value();
    finishJob.get_future().wait();
    return committed.entries[0].favorite;
  });
  jobStarted.get_future().wait();
  auto after = dispatcher.dispatch(VaultAction::trash(id));
  // While the job runs, the later action is neither applied nor stored.
  EXPECT_EQ(after.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(store.stored.size(), 1u);
  finishJob.set_value();
  EXPECT_TRUE(job.get());  // it saw the action dispatched before it
  EXPECT_TRUE(after.get().entries[0].deleted);
  EXPECT_EQ(store.stored.size(), 2u);

  auto throwing = dispatcher.exclusive(
      [](const VaultDocument&) -> int { throw UserError("Could not change passphrase"); });
  EXPECT_THROW((void)throwing.get(), UserError);
  EXPECT_TRUE(dispatcher.dispatch(VaultAction::restore(id)).get().entries.size() == 1);
}

TEST(Dispatcher, RefusesAnInvalidStartingDocument) {
  VaultDocument bad = vaultWithOneEntry();
  bad.entries[0].digits = 12;
  FakeStore store;
  EXPECT_THROW(VaultDispatcher(bad, store.persist()), ValidationError);
}

TEST(Dispatcher, CompletionCallbackReportsOnTheWorker) {
  FakeStore store;
  const VaultDocument start = vaultWithOneEntry();
  VaultDispatcher dispatcher(start, store.persist());
  std::promise<std::string> outcome;
  dispatcher.dispatch(VaultAction::advance(start.entries[0].id),
                      [&](std::exception_ptr failure, const VaultDocument* doc) {
                        try {
                          if (failure) std::rethrow_exception(failure);
                          outcome.set_value(doc ? "ok" : "no document");
                        } catch (const UserError& e) {
                          outcome.set_value(e.what());
                        }
                      });
  EXPECT_EQ(outcome.get_future().get(), "Cannot advance this code");
}

}  // namespace
}  // namespace qiro
