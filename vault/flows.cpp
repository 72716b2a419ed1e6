// The data flows of an unlocked session: encrypted backup, restore and passphrase change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// Every flow runs on the vault lane: the changes asked for before it are stored before it
// starts, and none is applied while it runs.

Download VaultSession::backup(std::string_view backupPassphrase) {
  State& s = *state_;
  return withFallback(msg::kCouldNotExport, [&] {
    const NewKey backupKey = newKey(backupPassphrase, s.options.kdfIterations);
    const CommittedPtr vault = committed();
    if (!vault) throw UserError(msg::kUnlockFirst);
    const std::string text =
        envelopeText(sealDocument(vault->document(), backupKey.key, backupKey.salt));
    return writeDownload(s.options.downloadDir, backupFileName(std::chrono::system_clock::now()),
                         text);
  });
}

Download VaultSession::restore(std::string_view backupText, std::string_view backupPassphrase) {
  State& s = *state_;
  return withFallback(msg::kCouldNotRestore, [&] {
    if (backupText.size() > kMaxEnvelopeChars) throw UserError(envelope_messages::kTooLarge);
    const VaultEnvelope envelope = readEnvelope(backupText);
    // The backup's own salt; its iterations are necessarily 600000.
    const VaultKey backupKey =
        deriveKey(backupPassphrase, envelope.salt, s.options.kdfIterations);
    VaultDocument restored = openEnvelope(envelope, backupKey);
    struct Wipe {
      VaultDocument& d;
      ~Wipe() { wipeDocument(d); }
    } wipe{restored};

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
    (void)dispatch(VaultAction::replace(restored));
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
    s.salt = fresh.salt;
  });
}

}  // namespace qiro
