#pragma once
// The one way an unlocked vault changes: apply an action to the committed document, have
// the result stored by `persist`, and only then make it committed. A failure at any step
// leaves the committed document as it was (a UserError carries the message to show).
//
// Threads: dispatch() and close() are called by one thread at a time (the vault lane, which
// runs every change in arrival order). committed() and snapshot() may be called from any
// thread at any time and never wait for a change in progress: they see the document as it
// was last stored.
#include <atomic>
#include <functional>
#include <memory>

#include "vault/actions.h"
#include "vault/committed.h"
#include "vault/document.h"

namespace qiro {

class VaultDispatcher {
 public:
  // Stores a new document (encrypts and writes it); throws on failure.
  using Persist = std::function<void(const VaultDocument&)>;

  // Validates the initial (committed) document with validateVault; throws its ValidationError.
  VaultDispatcher(const VaultDocument& committed, Persist persist);
  // For a document parseVault has just accepted (a vault as it was opened).
  VaultDispatcher(VaultDocument committed, Persist persist, AlreadyValidated);
  VaultDispatcher(const VaultDispatcher&) = delete;
  VaultDispatcher& operator=(const VaultDispatcher&) = delete;

  // Applies, stores and commits one action; returns the new committed vault. Throws the
  // failure of applyAction or persist, or UserError("Vault is locked") once closed.
  CommittedPtr dispatch(VaultAction action);

  // The committed vault, or null once closed.
  [[nodiscard]] CommittedPtr committed() const noexcept { return committed_.load(); }
  // A copy of the committed document; once closed, its version and preferences without
  // entries.
  [[nodiscard]] VaultDocument snapshot() const;

  // Every later action fails with "Vault is locked"; the held document is dropped (and
  // wiped once its last reader lets go).
  void close() noexcept;
  [[nodiscard]] bool closed() const noexcept { return closed_.load(); }

 private:
  std::atomic<CommittedPtr> committed_;
  std::atomic<bool> closed_{false};
  Prefs closedPrefs_;
  int closedVersion_ = 1;
  Persist persist_;
};

}  // namespace qiro
