#include "vault/dispatcher.h"

#include <utility>

#include "vault/session.h"

namespace qiro {

VaultDispatcher::VaultDispatcher(const VaultDocument& committed, Persist persist)
    : VaultDispatcher((validateVault(committed), committed), std::move(persist),
                      AlreadyValidated{}) {}

VaultDispatcher::VaultDispatcher(VaultDocument committed, Persist persist, AlreadyValidated)
    : committed_(commit(std::move(committed))), persist_(std::move(persist)) {}

CommittedPtr VaultDispatcher::dispatch(VaultAction action) {
  const CommittedPtr current = committed_.load();
  if (!current) throw UserError(session_messages::kLocked);
  VaultDocument next = applyAction(current->document(), std::move(action));
  try {
    persist_(next);
  } catch (...) {
    wipeDocument(next);
    throw;
  }
  CommittedPtr stored = commit(std::move(next));
  committed_.store(stored);
  return stored;
}

VaultDocument VaultDispatcher::snapshot() const {
  if (const CommittedPtr current = committed_.load()) return current->document();
  VaultDocument held;
  held.version = closedVersion_;
  held.prefs = closedPrefs_;
  return held;
}

void VaultDispatcher::close() noexcept {
  if (closed_.exchange(true)) return;
  if (const CommittedPtr current = committed_.load()) {
    closedVersion_ = current->document().version;
    closedPrefs_ = current->document().prefs;
  }
  committed_.store(nullptr);
}

}  // namespace qiro
