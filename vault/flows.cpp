// The data flows of an unlocked session: encrypted backup, restore and passphrase change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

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

// A chosen backup is whatever the path names: a FIFO would block (and the lock behind this
// flow with it) and a device may never end. Only a regular file is read, through the
// descriptor that was checked, and never more than one byte past the limit.
std::string readBackupFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("cannot open backup");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error("cannot stat backup");
  if (!S_ISREG(st.st_mode)) throw UserError(msg::kNotRegularFile);
  if (st.st_size > static_cast<off_t>(kMaxEnvelopeChars)) {
    throw UserError(envelope_messages::kTooLarge);
  }
  // The file may grow after fstat: the limit holds for what is read, not what was seen.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t size = 0;
  while (true) {
    if (size == text.size()) {
      if (size > kMaxEnvelopeChars) throw UserError(envelope_messages::kTooLarge);
      text.resize(std::min(kMaxEnvelopeChars + 1, size + 65536));
    }
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read backup");
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > kMaxEnvelopeChars) throw UserError(envelope_messages::kTooLarge);
  text.resize(size);
  return text;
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
  // Reading touches nothing of the session: no flow or lock waits for the file.
  std::string text;
  withFallback(msg::kCouldNotRestore, [&] { text = readBackupFile(file); });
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
