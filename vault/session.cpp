#include "vault/session.h"

#include "base/user_error.h"
#include "vault/session_state.h"

namespace qiro {
namespace {

namespace msg = session_messages;

}  // namespace

VaultSession::VaultSession(SessionOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
}

VaultSession::~VaultSession() { lock(); }

bool VaultSession::start() {
  State& s = *state_;
  // While unlocked, storedText is what this window last wrote: re-reading it here would hide
  // another window's save from the conditional write.
  if (s.dispatcher.load()) return true;
  try {
    if (!s.store) s.store = openStore(s.options.userDataDir, kAppId, s.options.hooks);
    s.storedText = s.store->readCurrent();
  } catch (...) {
    s.ready = false;
    throw UserError(store_messages::kCannotOpen);
  }
  s.hasVault = s.storedText.has_value();
  s.ready = true;
  return s.hasVault;
}

bool VaultSession::ready() const { return state_->ready; }

bool VaultSession::hasVault() const { return state_->hasVault; }

bool VaultSession::unlocked() const { return state_->dispatcher.load() != nullptr; }

std::uint64_t VaultSession::beginAttempt() { return ++state_->attempt; }

void VaultSession::cancelAttempt() { ++state_->attempt; }

std::optional<nlohmann::json> VaultSession::submit(std::uint64_t attempt,
                                                   std::string_view passphrase,
                                                   std::string_view confirmation) {
  const CommittedPtr vault = open(attempt, passphrase, confirmation);
  if (!vault) return std::nullopt;
  return vaultView(vault->document());
}

CommittedPtr VaultSession::open(std::uint64_t attempt, std::string_view passphrase,
                                std::string_view confirmation) {
  State& s = *state_;
  const bool hadVault = s.hasVault;
  // A vault another window created after this one showed its create form.
  bool othersVault = false;
  const auto current = [&] { return s.attempt == attempt; };
  try {
    if (!s.ready) throw UserError(store_messages::kCannotOpen);
    if (auto unlocked = s.dispatcher.load()) return unlocked->committed();
    // A vault created or changed by another window since start-up is seen.
    if (!s.store) throw UserError(store_messages::kCannotRead);
    std::optional<std::string> stored = s.store->readCurrent();

    if (stored) {
      othersVault = !hadVault;
      const VaultEnvelope envelope = readEnvelope(*stored);
      VaultKey key = deriveKey(passphrase, envelope.salt, kdfIterations(s.options.hooks));
      // openEnvelope has validated the document.
      auto dispatcher = std::make_shared<VaultDispatcher>(
          openEnvelope(envelope, key), [&s](const VaultDocument& next) { s.persist(next); },
          AlreadyValidated{});
      if (!current()) return nullptr;
      CommittedPtr result = dispatcher->committed();
      s.storedText = std::move(stored);
      s.hasVault = true;
      s.key = key;
      s.salt = envelope.salt;
      s.dispatcher = std::move(dispatcher);
      return result;
    }

    if (passphrase != confirmation) throw UserError(msg::kMismatch);
    NewKey fresh = newKey(passphrase, kdfIterations(s.options.hooks));
    VaultDocument document = emptyVault();
    std::shared_ptr<VaultDispatcher> dispatcher;
    // A vault is never created once the attempt was cancelled (the window was hidden or is
    // locking).
    const bool written = s.save(document, fresh.key, fresh.salt, [&] {
      if (!current()) return false;
      if (s.options.hooks != nullptr && s.options.hooks->beforeCreateWrite) {
        s.options.hooks->beforeCreateWrite();
      }
      dispatcher = std::make_shared<VaultDispatcher>(
          document, [&s](const VaultDocument& next) { s.persist(next); });
      return current();
    });
    if (!written) return nullptr;
    s.hasVault = true;
    s.key = fresh.key;
    s.salt = fresh.salt;
    CommittedPtr result = dispatcher->committed();
    s.dispatcher = std::move(dispatcher);
    return result;
  } catch (const UserError& e) {
    if (!current()) return nullptr;  // the user moved on: no message
    if (hadVault) throw UserError(msg::kCouldNotUnlock);
    // The create form's passphrase does not open the other window's vault: say why,
    // rather than a bare "Could not create vault".
    if (othersVault) throw UserError(store_messages::kConflict);
    throw;
  } catch (...) {
    if (!current()) return nullptr;
    if (othersVault) throw UserError(store_messages::kConflict);
    throw UserError(hadVault ? msg::kCouldNotUnlock : msg::kCouldNotCreate);
  }
}

nlohmann::json vaultView(const VaultDocument& document) {
  // Built directly (not through toJson and a conversion): it is rebuilt after every change
  // of a vault of up to 5 MB.
  nlohmann::json entries = nlohmann::json::array();
  entries.get_ref<nlohmann::json::array_t&>().reserve(document.entries.size());
  for (const auto& e : document.entries) entries.push_back(entryView(e));
  nlohmann::json view = nlohmann::json::object();
  view["version"] = document.version;
  view["entries"] = std::move(entries);
  view["prefs"] = nlohmann::json(toJson(document.prefs));
  return view;
}

CommittedPtr VaultSession::committed() const noexcept {
  auto dispatcher = state_->dispatcher.load();
  return dispatcher ? dispatcher->committed() : nullptr;
}

CommittedPtr VaultSession::unlockedVault() const {
  CommittedPtr vault = committed();
  if (!vault) throw UserError(msg::kLocked);
  return vault;
}

nlohmann::json VaultSession::view() const { return vaultView(unlockedVault()->document()); }

std::optional<std::string> VaultSession::entrySecret(std::string_view id) const {
  const CommittedPtr vault = unlockedVault();
  const Entry* entry = vault->find(id);
  if (!entry) return std::nullopt;
  return entry->secret;
}

CommittedPtr VaultSession::dispatch(VaultAction action) {
  return state_->unlockedDispatcher()->dispatch(std::move(action));
}

nlohmann::json VaultSession::dispatch(const nlohmann::json& action) {
  return vaultView(dispatch(parseVaultAction(action))->document());
}

void VaultSession::lock() noexcept {
  State& s = *state_;
  cancelAttempt();
  s.forget();
  s.ready = false;
  s.hasVault = false;
  s.store.reset();
}

}  // namespace qiro
