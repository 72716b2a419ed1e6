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
    const NewKey backupKey = newKey(backupPassphrase, state_->options.kdfIterations);
    const CommittedPtr vault = committed();
    if (!vault) throw UserError(msg::kUnlockFirst);
    return envelopeText(sealDocument(vault->document(), backupKey.key, backupKey.salt));
  });
}

Download VaultSession::restore(std::string_view backupText, std::string_view backupPassphrase) {
  State& s = *state_;
  return withFallback(msg::kCouldNotRestore, [&] {
    VaultDocument restored = openBackup(backupText, backupPassphrase, s.options.kdfIterations);
    struct Wipe {
      VaultDocument& d;
      ~Wipe() { wipeDocument(d); }
    } wipe{restored};

    if (!s.storedText || !unlocked()) throw UserError(msg::kUnlockCurrentFirst);
    // The safety copy goes first: if the replacement fails, the copy is already there.
    Download safety = writeDownload(s.options.downloadDir,
                                    safetyCopyFileName(std::chrono::system_clock::now()),
                                    *s.storedText);
    (void)dispatch(VaultAction::replace(restored));
    return safety;
  });
}

Download VaultSession::restoreFile(const std::filesystem::path& file,
                                   std::string_view backupPassphrase) {
  // Reading touches nothing of the session: no flow or lock waits for the file.
  std::string text;
  withFallback(msg::kCouldNotRestore, [&] { text = readBackupFile(file); });
  return restore(text, backupPassphrase);
}

void VaultSession::changePassphrase(std::string_view newPassphrase,
                                    std::string_view confirmation) {
  State& s = *state_;
  withFallback(msg::kCouldNotChange, [&] {
    if (newPassphrase != confirmation) throw UserError(msg::kMismatch);
    const CommittedPtr vault = committed();
    if (!vault || !s.key) throw UserError(msg::kUnlockFirst);
    NewKey fresh = newKey(newPassphrase, s.options.kdfIterations);
    std::string text = envelopeText(sealDocument(vault->document(), fresh.key, fresh.salt));
    if (!s.store) throw UserError(store_messages::kSaveFailed);
    s.store->writeCurrent(s.storedText, text);
    if (s.storedText) wipeString(*s.storedText);
    s.storedText = std::move(text);
    s.key = fresh.key;
    wipeString(s.salt);
    s.salt = fresh.salt;
  });
}

}  // namespace qiro
