// The data flows of an unlocked session: encrypted backup, restore and passphrase change.
#include "vault/backup_file.h"
#include "vault/session_state.h"

namespace qiro {
namespace {

namespace msg = session_messages;

// Messages of their own go through; anything else becomes the flow's fallback.
template <class Flow>
auto withFallback(const char* fallback, Flow&& flow) -> decltype(flow()) {
  try {
    return flow();
  } catch (const UserError&) {
    throw;
  } catch (...) {
    throw UserError(fallback);
  }
}

}  // namespace

// Every flow runs on the vault lane: the changes asked for before it are stored before it
// starts, and none is applied while it runs.

Download VaultSession::backup(std::string_view backupPassphrase) {
  State& s = *state_;
  return withFallback(msg::kCouldNotExport, [&] {
    return writeDownload(s.options.downloadDir, backupFileName(std::chrono::system_clock::now()),
                         backupText(backupPassphrase));
  });
}

std::string VaultSession::backupText(std::string_view backupPassphrase) {
  return withFallback(msg::kCouldNotExport, [&] {
    const NewKey backupKey = newKey(backupPassphrase, kdfIterations(state_->options.hooks));
    const CommittedPtr vault = committed();
    if (!vault) throw UserError(msg::kUnlockFirst);
    return envelopeText(sealDocument(vault->document(), backupKey.key, backupKey.salt));
  });
}

Download VaultSession::restore(std::string_view backupText, std::string_view backupPassphrase) {
  State& s = *state_;
  return withFallback(msg::kCouldNotRestore, [&] {
    // openBackup has validated the document.
    VaultAction replace = VaultAction::replace(
        openBackup(backupText, backupPassphrase, kdfIterations(s.options.hooks)),
        AlreadyValidated{});
    if (!s.storedText || !unlocked()) throw UserError(msg::kUnlockCurrentFirst);
    // The safety copy is written once the replacement is sealed and checked and just before
    // it is stored: a replacement that cannot be saved leaves no copy, and a failed write of
    // the replacement finds the copy already there.
    std::optional<Download> safety;
    s.beforeWrite = [&] {
      safety = writeDownload(s.options.downloadDir,
                             safetyCopyFileName(std::chrono::system_clock::now()), *s.storedText);
    };
    struct Disarm {
      std::function<void()>& hook;
      ~Disarm() { hook = nullptr; }
    } disarm{s.beforeWrite};
    (void)dispatch(std::move(replace));
    if (!safety) throw std::logic_error("restore saved without its safety copy");
    return std::move(*safety);
  });
}

Download VaultSession::restoreFile(const std::filesystem::path& file,
                                   std::string_view backupPassphrase) {
  // Reading touches nothing of the session: no flow or lock waits for the file.
  std::string text;
  withFallback(msg::kCouldNotRestore, [&] { text = readBackupFile(file); });
  return restore(text, backupPassphrase);
}

void VaultSession::changePassphrase(std::string_view newPassphrase, std::string_view confirmation) {
  State& s = *state_;
  withFallback(msg::kCouldNotChange, [&] {
    if (newPassphrase != confirmation) throw UserError(msg::kMismatch);
    const CommittedPtr vault = committed();
    if (!vault || !s.key) throw UserError(msg::kUnlockFirst);
    NewKey fresh = newKey(newPassphrase, kdfIterations(s.options.hooks));
    s.save(vault->document(), fresh.key, fresh.salt, [] { return true; });
    s.key = fresh.key;
    s.salt = fresh.salt;
  });
}

}  // namespace qiro
