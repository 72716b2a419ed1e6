#include "vault/dispatcher.h"

#include <utility>

#include "vault/secure.h"

namespace qiro {
namespace {

// The documents this dispatcher holds are decrypted vault data: overwritten when dropped.
std::shared_ptr<const VaultDocument> hold(VaultDocument document) {
  return std::shared_ptr<const VaultDocument>(
      new VaultDocument(std::move(document)), [](const VaultDocument* held) {
        auto* doc = const_cast<VaultDocument*>(held);  // created non-const just above
        for (auto& e : doc->entries) {
          wipeString(e.secret);
          wipeString(e.issuer);
          wipeString(e.account);
          wipeString(e.note);
          if (e.alias) wipeString(*e.alias);
        }
        delete doc;
      });
}

}  // namespace

VaultDispatcher::VaultDispatcher(const VaultDocument& committed, Persist persist)
    : VaultDispatcher((validateVault(committed), committed), std::move(persist),
                      AlreadyValidated{}) {}

VaultDispatcher::VaultDispatcher(const VaultDocument& committed, Persist persist, AlreadyValidated)
    : committed_(hold(committed)), persist_(std::move(persist)) {
  worker_ = std::thread([this] { run(); });
}

VaultDispatcher::~VaultDispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  close();
  wake_.notify_all();
  worker_.join();
}

UserError VaultDispatcher::lockedError() { return UserError("Vault is locked"); }

void VaultDispatcher::enqueue(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void VaultDispatcher::run() {
  for (;;) {
    Job job;
    std::shared_ptr<const VaultDocument> committed;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      if (!closed_) committed = committed_;
    }
    try {
      job(committed.get());
    } catch (...) {
      // A caller's completion callback threw; the queue carries on regardless.
    }
  }
}

void VaultDispatcher::dispatch(VaultAction action, Completion done) {
  enqueue([this, action = std::move(action), done = std::move(done)](const VaultDocument* current) {
    std::shared_ptr<const VaultDocument> next;
    std::exception_ptr failure;
    try {
      if (!current) throw lockedError();
      next = hold(applyAction(*current, action));
      persist_(*next);
      std::lock_guard lock(mutex_);
      // Stored; a close() that came meanwhile keeps the held document without entries.
      if (!closed_) committed_ = next;
    } catch (...) {
      failure = std::current_exception();
    }
    if (done) done(failure, failure ? nullptr : next.get());
  });
}

std::future<VaultDocument> VaultDispatcher::dispatch(VaultAction action) {
  auto promise = std::make_shared<std::promise<VaultDocument>>();
  auto future = promise->get_future();
  dispatch(std::move(action), [promise](std::exception_ptr failure, const VaultDocument* doc) {
    if (failure) {
      promise->set_exception(failure);
    } else {
      promise->set_value(*doc);
    }
  });
  return future;
}

VaultDocument VaultDispatcher::snapshot() const {
  std::shared_ptr<const VaultDocument> committed;
  {
    std::lock_guard lock(mutex_);
    committed = committed_;
  }
  return *committed;
}

std::future<void> VaultDispatcher::whenIdle() {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  enqueue([promise](const VaultDocument*) { promise->set_value(); });
  return future;
}

void VaultDispatcher::idle() { whenIdle().wait(); }

void VaultDispatcher::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  VaultDocument held;
  held.version = committed_->version;
  held.prefs = committed_->prefs;
  committed_ = hold(std::move(held));
}

bool VaultDispatcher::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace qiro
