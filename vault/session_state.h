#pragma once
// Internal to the session and its flows: the state behind VaultSession.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "otp/user_error.h"
#include "vault/dispatcher.h"
#include "vault/session.h"
#include "vault/store.h"

namespace qiro {
namespace session_detail {

inline void wipeDocument(VaultDocument& document) noexcept {
  for (auto& e : document.entries) {
    wipeString(e.secret);
    wipeString(e.note);
    wipeString(e.issuer);
    wipeString(e.account);
    if (e.alias) wipeString(*e.alias);
  }
}

using SharedDocument = std::shared_ptr<const VaultDocument>;

// Every copy of the committed document that the session hands around is wiped when its
// last reader lets go of it.
inline SharedDocument share(VaultDocument document) {
  return SharedDocument(new VaultDocument(std::move(document)), [](const VaultDocument* d) {
    wipeDocument(*const_cast<VaultDocument*>(d));  // created non-const just above
    delete d;
  });
}

// The page's view: the document without any entry's secret. Built directly (not through
// toJson and a conversion): it is rebuilt after every change of a vault of up to 5 MB.
inline nlohmann::json viewOf(const VaultDocument& document) {
  nlohmann::json entries = nlohmann::json::array();
  entries.get_ref<nlohmann::json::array_t&>().reserve(document.entries.size());
  for (const auto& e : document.entries) entries.push_back(entryView(e));
  nlohmann::json view = nlohmann::json::object();
  view["version"] = document.version;
  view["entries"] = std::move(entries);
  view["prefs"] = nlohmann::json(toJson(document.prefs));
  return view;
}

}  // namespace session_detail

struct VaultSession::State {
  using SharedDocument = session_detail::SharedDocument;

  SessionOptions options;

  // Lock order: mutex, then storeMutex. flowMutex is taken before either.
  mutable std::mutex mutex;
  std::mutex storeMutex;
  std::mutex flowMutex;

  // Under storeMutex.
  std::unique_ptr<VaultStore> store;

  // Under mutex.
  bool ready = false;
  bool hasVault = false;
  std::uint64_t attempt = 0;
  std::optional<std::string> storedText;
  std::optional<VaultKey> key;
  std::string salt;
  SharedDocument document;
  std::shared_ptr<VaultDispatcher> dispatcher;

  std::shared_ptr<VaultDispatcher> currentDispatcher() const {
    std::lock_guard lock(mutex);
    return dispatcher;
  }

  // The session's save step: seal under the held key with a fresh nonce, write only over the
  // text this session last read or wrote, and only then remember the new text.
  void persist(const VaultDocument& next) {
    std::optional<VaultKey> sealKey;
    std::string sealSalt;
    std::optional<std::string> expected;
    {
      std::lock_guard lock(mutex);
      if (!key) throw UserError(session_messages::kLocked);
      sealKey = key;
      sealSalt = salt;
      expected = storedText;
    }
    std::string text = envelopeText(sealDocument(next, *sealKey, sealSalt));
    {
      std::lock_guard lock(storeMutex);
      if (!store) throw UserError(store_messages::kSaveFailed);
      store->writeCurrent(expected, text);
    }
    SharedDocument committed = session_detail::share(next);
    std::lock_guard lock(mutex);
    storedText = std::move(text);
    document.swap(committed);
  }

  // Drops key, salt, stored text and document; the caller holds `mutex`. The dispatcher is
  // handed back to be destroyed after `mutex` is released: its destructor joins the worker,
  // which may be waiting for `mutex` inside persist.
  [[nodiscard]] std::shared_ptr<VaultDispatcher> forgetLocked() {
    key.reset();
    wipeString(salt);
    if (storedText) wipeString(*storedText);
    storedText.reset();
    document.reset();
    return std::move(dispatcher);
  }
};

}  // namespace qiro
