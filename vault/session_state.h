#pragma once
// Internal to the session and its flows: the state behind VaultSession.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/user_error.h"
#include "vault/dispatcher.h"
#include "vault/session.h"
#include "vault/store.h"

namespace qiro {

// Members marked "lane" are touched only by the lane's calls (see session.h); the atomics
// are what other threads read.
struct VaultSession::State {
  SessionOptions options;

  std::atomic<bool> ready{false};
  std::atomic<bool> hasVault{false};
  std::atomic<std::uint64_t> attempt{0};
  // Set while unlocked; readers take its committed vault.
  std::atomic<std::shared_ptr<VaultDispatcher>> dispatcher;

  std::unique_ptr<VaultStore> store;      // lane
  std::optional<std::string> storedText;  // lane
  std::optional<VaultKey> key;            // lane
  SecretString salt;                      // lane
  // Run once by the next save when its text is sealed and checked, just before it is written
  // (a restore's safety copy: a save that cannot happen then leaves no copy behind). Lane.
  std::function<void()> beforeWrite;

  std::shared_ptr<VaultDispatcher> unlockedDispatcher() const {
    auto d = dispatcher.load();
    if (!d) throw UserError(session_messages::kLocked);
    return d;
  }

  // The one way a document reaches the store: sealed under `sealKey` with a fresh nonce,
  // written only over the text this session last read or wrote (none: a new vault), and only
  // then remembered as written. `proceed` runs between the sealing and the write; when it
  // returns false nothing is written and false is returned. The document passed validation.
  template <class BeforeWrite>
  bool save(const VaultDocument& document, const VaultKey& sealKey, std::string_view sealSalt,
            BeforeWrite&& proceed) {
    std::string text = envelopeText(sealDocument(document, sealKey, sealSalt));
    if (!store) throw UserError(store_messages::kSaveFailed);
    if (!proceed()) {
      wipeString(text);
      return false;
    }
    store->writeCurrent(storedText, text);
    if (storedText) wipeString(*storedText);
    storedText = std::move(text);
    return true;
  }

  // The dispatcher's save of a change, under the held key.
  void persist(const VaultDocument& next) {
    if (!key) throw UserError(session_messages::kLocked);
    save(next, *key, salt, [this] {
      if (beforeWrite) std::exchange(beforeWrite, nullptr)();
      return true;
    });
  }

  // Drops the dispatcher (readers see a locked vault from now on), key, salt and stored text.
  void forget() noexcept {
    if (auto d = dispatcher.exchange(nullptr)) d->close();
    key.reset();
    salt.clear();
    if (storedText) wipeString(*storedText);
    storedText.reset();
  }
};

}  // namespace qiro
