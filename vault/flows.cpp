// The data flows of an unlocked session: encrypted backup, restore and passphrase change.
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>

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

Download VaultSession::backup(std::string_view backupPassphrase) {
  State& s = *state_;
  std::lock_guard flows(s.flowMutex);
  return withFallback(msg::kCouldNotExport, [&] {
    auto dispatcher = s.currentDispatcher();
    // Every change already requested belongs in the backup.
    if (dispatcher) dispatcher->idle();
    const NewKey backupKey = newKey(backupPassphrase, s.options.kdfIterations);
    if (!dispatcher) throw UserError(msg::kUnlockFirst);
    VaultDocument snapshot = dispatcher->snapshot();
    std::string text;
    try {
      text = envelopeText(sealDocument(snapshot, backupKey.key, backupKey.salt));
    } catch (...) {
      session_detail::wipeDocument(snapshot);
      throw;
    }
    session_detail::wipeDocument(snapshot);
    return writeDownload(s.options.downloadDir, backupFileName(std::chrono::system_clock::now()),
                         text);
  });
}

Download VaultSession::restore(std::string_view backupText, std::string_view backupPassphrase) {
  State& s = *state_;
  std::lock_guard flows(s.flowMutex);
  return withFallback(msg::kCouldNotRestore, [&] {
    if (backupText.size() > kMaxEnvelopeChars) throw UserError(envelope_messages::kTooLarge);
    const VaultEnvelope envelope = readEnvelope(backupText);
    // The backup's own salt; its iterations are necessarily 600000.
    const VaultKey backupKey =
        deriveKey(backupPassphrase, envelope.salt, s.options.kdfIterations);
    VaultDocument restored = openEnvelope(envelope, backupKey);

    auto dispatcher = s.currentDispatcher();
    if (dispatcher) dispatcher->idle();
    std::optional<std::string> stored;
    {
      std::lock_guard lock(s.mutex);
      stored = s.storedText;
    }
    if (!stored || !dispatcher) throw UserError(msg::kUnlockCurrentFirst);

    // The safety copy goes first: if the replacement fails, the copy is already there.
    Download safety = writeDownload(s.options.downloadDir,
                                    safetyCopyFileName(std::chrono::system_clock::now()), *stored);
    VaultDocument next = dispatcher->dispatch(VaultAction::replace(restored)).get();
    session_detail::wipeDocument(next);
    session_detail::wipeDocument(restored);
    return safety;
  });
}

Download VaultSession::restoreFile(const std::filesystem::path& file,
                                   std::string_view backupPassphrase) {
  std::string text;
  {
    std::lock_guard flows(state_->flowMutex);
    withFallback(msg::kCouldNotRestore, [&] {
      struct stat st {};
      if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("cannot stat backup");
      if (st.st_size > static_cast<off_t>(kMaxEnvelopeChars)) {
        throw UserError(envelope_messages::kTooLarge);
      }
      std::ifstream in(file, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      if (!in) throw std::runtime_error("cannot read backup");
      text = std::move(content).str();
    });
  }
  return restore(text, backupPassphrase);
}

void VaultSession::changePassphrase(std::string_view newPassphrase,
                                    std::string_view confirmation) {
  State& s = *state_;
  std::lock_guard flows(s.flowMutex);
  withFallback(msg::kCouldNotChange, [&] {
    if (newPassphrase != confirmation) throw UserError(msg::kMismatch);
    auto dispatcher = s.currentDispatcher();
    if (dispatcher) dispatcher->idle();
    if (!dispatcher) throw UserError(msg::kUnlockFirst);
    NewKey fresh = newKey(newPassphrase, s.options.kdfIterations);

    // One turn of the queue: no action is applied or saved between the snapshot and the
    // new key taking over; actions requested meanwhile are saved under the new key.
    dispatcher->exclusive([&](const VaultDocument& snapshot) {
      std::optional<std::string> expected;
      {
        std::lock_guard lock(s.mutex);
        if (!s.key) throw UserError(msg::kLocked);
        expected = s.storedText;
      }
      std::string text = envelopeText(sealDocument(snapshot, fresh.key, fresh.salt));
      {
        std::lock_guard storeLock(s.storeMutex);
        if (!s.store) throw UserError(store_messages::kSaveFailed);
        s.store->writeCurrent(expected, text);
      }
      std::lock_guard lock(s.mutex);
      s.storedText = std::move(text);
      s.key = fresh.key;
      wipeString(s.salt);
      s.salt = fresh.salt;
    }).get();
  });
}

}  // namespace qiro
