#include "vault/session.h"

#include <atomic>
#include <future>
#include <mutex>

#include "otp/user_error.h"
#include "vault/session_state.h"

namespace qiro {
namespace {

namespace msg = session_messages;
using session_detail::share;
using session_detail::SharedDocument;
using session_detail::viewOf;
using session_detail::wipeDocument;

}  // namespace

VaultSession::VaultSession(SessionOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
}

VaultSession::~VaultSession() { lock(); }

bool VaultSession::start() {
  std::lock_guard lock(state_->mutex);
  // While unlocked, storedText is what this window last wrote: re-reading it here would hide
  // another window's save from the conditional write.
  if (state_->dispatcher) return true;
  try {
    std::lock_guard storeLock(state_->storeMutex);
    if (!state_->store) state_->store = openStore(state_->options.userDataDir);
    state_->storedText = state_->store->readCurrent();
  } catch (...) {
    state_->ready = false;
    throw UserError(msg::kCannotOpen);
  }
  state_->hasVault = state_->storedText.has_value();
  state_->ready = true;
  return state_->hasVault;
}

bool VaultSession::ready() const {
  std::lock_guard lock(state_->mutex);
  return state_->ready;
}

bool VaultSession::hasVault() const {
  std::lock_guard lock(state_->mutex);
  return state_->hasVault;
}

bool VaultSession::unlocked() const {
  std::lock_guard lock(state_->mutex);
  return state_->dispatcher != nullptr;
}

std::uint64_t VaultSession::beginAttempt() {
  std::lock_guard lock(state_->mutex);
  return ++state_->attempt;
}

void VaultSession::cancelAttempt() {
  std::lock_guard lock(state_->mutex);
  ++state_->attempt;
}

std::optional<nlohmann::json> VaultSession::submit(std::uint64_t attempt,
                                                   std::string_view passphrase,
                                                   std::string_view confirmation) {
  State& s = *state_;
  bool hadVault = false;
  // A vault another window created after this one showed its create form.
  bool othersVault = false;
  const auto current = [&] {
    std::lock_guard lock(s.mutex);
    return s.attempt == attempt;
  };
  try {
    {
      std::lock_guard lock(s.mutex);
      if (!s.ready) throw UserError(msg::kCannotOpen);
      if (s.dispatcher) return viewOf(*s.document);
      hadVault = s.hasVault;
    }
    // A vault created or changed by another window since start-up is seen.
    std::optional<std::string> stored;
    {
      std::lock_guard storeLock(s.storeMutex);
      if (!s.store) throw UserError(store_messages::kCannotRead);
      stored = s.store->readCurrent();
    }

    if (stored) {
      othersVault = !hadVault;
      const VaultEnvelope envelope = readEnvelope(*stored);
      VaultKey key = deriveKey(passphrase, envelope.salt, s.options.kdfIterations);
      VaultDocument document = openEnvelope(envelope, key);
      // openEnvelope has validated the document.
      auto dispatcher = std::make_shared<VaultDispatcher>(
          document, [&s](const VaultDocument& next) { s.persist(next); },
          VaultDispatcher::AlreadyValidated{});
      nlohmann::json result = viewOf(document);
      std::lock_guard lock(s.mutex);
      if (s.attempt != attempt) return std::nullopt;
      s.storedText = std::move(stored);
      s.key = key;
      s.salt = envelope.salt;
      s.document = share(std::move(document));
      s.dispatcher = std::move(dispatcher);
      return result;
    }

    if (passphrase != confirmation) throw UserError(msg::kMismatch);
    NewKey fresh = newKey(passphrase, s.options.kdfIterations);
    VaultDocument document = emptyVault();
    std::string text = envelopeText(sealDocument(document, fresh.key, fresh.salt));
    if (!current()) return std::nullopt;
    if (s.options.beforeCreateWrite) s.options.beforeCreateWrite();
    auto dispatcher = std::make_shared<VaultDispatcher>(
        document, [&s](const VaultDocument& next) { s.persist(next); });
    // Checked and written under the lock, so a vault is never created once the attempt was
    // cancelled (the window was hidden or is locking).
    std::lock_guard lock(s.mutex);
    if (s.attempt != attempt) return std::nullopt;
    {
      std::lock_guard storeLock(s.storeMutex);
      if (!s.store) throw UserError(store_messages::kCannotRead);
      s.store->writeCurrent(std::nullopt, text);
    }
    s.storedText = std::move(text);
    s.hasVault = true;
    s.key = fresh.key;
    s.salt = fresh.salt;
    s.document = share(std::move(document));
    s.dispatcher = std::move(dispatcher);
    return viewOf(*s.document);
  } catch (const UserError& e) {
    if (!current()) return std::nullopt;  // the user moved on: no message
    if (hadVault) throw UserError(msg::kCouldNotUnlock);
    // The create form's passphrase does not open the other window's vault: say why,
    // rather than a bare "Could not create vault".
    if (othersVault) throw UserError(store_messages::kConflict);
    throw;
  } catch (...) {
    if (!current()) return std::nullopt;
    if (othersVault) throw UserError(store_messages::kConflict);
    throw UserError(hadVault ? msg::kCouldNotUnlock : msg::kCouldNotCreate);
  }
}

nlohmann::json VaultSession::view() const {
  SharedDocument document;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->dispatcher || !state_->document) throw UserError(msg::kLocked);
    document = state_->document;
  }
  return viewOf(*document);
}

std::optional<std::string> VaultSession::entrySecret(std::string_view id) const {
  std::optional<std::string> secret;
  withDocument([&](const VaultDocument& document) {
    for (const auto& e : document.entries) {
      if (e.id == id) secret = e.secret;
    }
  });
  return secret;
}

void VaultSession::withDocument(const std::function<void(const VaultDocument&)>& read) const {
  SharedDocument document;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->dispatcher || !state_->document) throw UserError(msg::kLocked);
    document = state_->document;
  }
  read(*document);
}

VaultDocument VaultSession::dispatch(const VaultAction& action) {
  auto dispatcher = state_->currentDispatcher();
  if (!dispatcher) throw UserError(msg::kLocked);
  return dispatcher->dispatch(action).get();
}

nlohmann::json VaultSession::dispatch(const nlohmann::json& action) {
  VaultDocument next = dispatch(parseVaultAction(action));
  nlohmann::json result = viewOf(next);
  wipeDocument(next);
  return result;
}

void VaultSession::idle() {
  if (auto dispatcher = state_->currentDispatcher()) dispatcher->idle();
}

void VaultSession::lock() noexcept {
  State& s = *state_;
  try {
    cancelAttempt();
    // Running flows finish first; queued actions are saved before the dispatcher closes.
    std::lock_guard flows(s.flowMutex);
    if (auto dispatcher = s.currentDispatcher()) {
      dispatcher->idle();
      dispatcher->close();
    }
    std::shared_ptr<VaultDispatcher> closed;
    {
      std::lock_guard lock(s.mutex);
      closed = s.forgetLocked();
      s.ready = false;
      s.hasVault = false;
      std::lock_guard storeLock(s.storeMutex);
      s.store.reset();
    }
    closed.reset();
  } catch (...) {
    // Only a failing mutex could get here; nothing more can be done.
  }
}

}  // namespace qiro
