#pragma once
// The vault-holding core of a window's session: the store connection, the key, its salt, the
// stored envelope text and the committed document, through the dispatcher that applies and
// saves changes. The page keeps the screens, timers and drafts; it reaches this class
// through the host's bridge.
//
// Threads. The members that open, change or lock the vault (start, submit, dispatch, lock
// and the flows) are called by one thread at a time, in the order the user asked for them:
// the host's vault lane. beginAttempt, cancelAttempt, committed() and the state queries may
// be called from any thread at any time and never wait for the lane: readers see the
// document as it was last stored.
//
// Every failure is a UserError whose message is the one to show, except for dispatch(),
// whose failures without a message of their own are other exceptions (the caller shows its
// own fallback: "Could not save", "Could not save preferences", …).
//
// The key, salt, stored text and document live only between a successful submit and
// lock() (or destruction); lock() wipes them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "vault/actions.h"
#include "vault/backup_file.h"
#include "vault/committed.h"
#include "vault/document.h"
#include "vault/downloads.h"
#include "vault/envelope.h"
#include "vault/vault_hooks.h"

namespace qiro {

namespace session_messages {
inline constexpr const char* kCouldNotUnlock =
    "Could not unlock. Check your passphrase and backup.";
inline constexpr const char* kCouldNotCreate = "Could not create vault";
inline constexpr const char* kMismatch = "Passphrases do not match";
inline constexpr const char* kLocked = "Vault is locked";
inline constexpr const char* kUnlockFirst = "Unlock your vault first";
inline constexpr const char* kUnlockCurrentFirst = "Unlock your current vault first";
inline constexpr const char* kCouldNotExport = "Could not export";
inline constexpr const char* kCouldNotRestore = "Could not restore";
inline constexpr const char* kCouldNotChange = "Could not change passphrase";
inline constexpr const char* kNotRegularFile = backup_messages::kNotRegularFile;
}  // namespace session_messages

struct SessionOptions {
  // The user data dir (XDG_DATA_HOME): the store is <it>/<kApplicationId>/norvo-auth-v1.sqlite3.
  std::filesystem::path userDataDir;
  // Where backups and safety copies are written (the download folder, else home).
  std::filesystem::path downloadDir;
  // Tests only; outlives the session.
  const VaultHooks* hooks = nullptr;
};

// {"version":1,"entries":[each entry without "secret"],"prefs":{…}}: what the page sees.
[[nodiscard]] nlohmann::json vaultView(const VaultDocument& document);

class VaultSession {
 public:
  explicit VaultSession(SessionOptions options);
  ~VaultSession();  // locks (wiping everything) and closes the store
  VaultSession(const VaultSession&) = delete;
  VaultSession& operator=(const VaultSession&) = delete;

  // Start-up: opens the store and reads it; returns hasVault. Throws
  // UserError("Cannot read local storage."); the session then stays unusable.
  bool start();

  [[nodiscard]] bool ready() const;
  [[nodiscard]] bool hasVault() const;
  [[nodiscard]] bool unlocked() const;

  // Raises the attempt number and returns it: take it when the user submits (on the thread
  // that sees the submit), then run submit() with it on a worker.
  std::uint64_t beginAttempt();
  // Makes an attempt still running drop its result (the window was hidden, or locking).
  void cancelAttempt();

  // Unlocks the stored vault, or creates one when none is stored (the confirmation must then
  // equal the passphrase). Returns the view (see view()), or none when the attempt was
  // overtaken by cancelAttempt()/lock()/another attempt: then nothing is kept or written.
  // Throws UserError with the message to show: "Could not unlock. Check your passphrase and
  // backup." for every unlock failure; for a create "Passphrases do not match", the passphrase
  // rule, the store's messages or "Could not create vault".
  std::optional<nlohmann::json> submit(std::uint64_t attempt, std::string_view passphrase,
                                       std::string_view confirmation = {});
  std::optional<nlohmann::json> submit(std::string_view passphrase,
                                       std::string_view confirmation = {}) {
    return submit(beginAttempt(), passphrase, confirmation);
  }
  // The same, answering with the committed vault instead of its view (null when overtaken),
  // for a caller that writes the view itself.
  CommittedPtr open(std::uint64_t attempt, std::string_view passphrase,
                    std::string_view confirmation = {});

  // The committed vault as last stored, or null while locked.
  [[nodiscard]] CommittedPtr committed() const noexcept;
  // The same, throwing UserError("Vault is locked") while locked.
  [[nodiscard]] CommittedPtr unlockedVault() const;

  // {"version":1,"entries":[each entry without "secret"],"prefs":{…}} of the committed
  // document. Throws UserError("Vault is locked").
  [[nodiscard]] nlohmann::json view() const;
  // One entry's setup secret (for the editor), or none when no entry has that id.
  [[nodiscard]] std::optional<std::string> entrySecret(std::string_view id) const;

  // Applies one action as the page sends it ({"type":"favorite","id":…}, …; read by
  // parseVaultAction), stores it, and returns the view of the new document.
  nlohmann::json dispatch(const nlohmann::json& action);
  // The same for an action built in the core; returns the new committed vault.
  CommittedPtr dispatch(VaultAction action);

  // Closes the dispatcher, wipes key, salt, stored text and document (readers still holding
  // it wipe it when they let go), closes the store and raises the attempt number. The session is
  // then as new: call start() again. Never fails; harmless when not unlocked.
  void lock() noexcept;

  // Encrypted backup under its own passphrase (14–1024) and a fresh salt, written as
  // "qiro-auth-YYYY-MM-DD.norvo" (UTC date) to the download folder.
  Download backup(std::string_view backupPassphrase);
  // The same backup's envelope text, for a caller that writes it where the user chose.
  [[nodiscard]] std::string backupText(std::string_view backupPassphrase);

  // Replaces the vault with a backup's document. The backup text is checked (8 MB, envelope),
  // opened with its own passphrase and the replacement sealed under the current key and
  // checked (e.g. the save limit); only then is the stored text written as the safety copy
  // "qiro-auth-before-restore-<ms>.norvo" and the replacement saved. Returns the safety copy.
  // Failures without a message: "Could not restore".
  Download restore(std::string_view backupText, std::string_view backupPassphrase);
  // The same from a file: only a regular file is read ("Backup is not a regular file"), and
  // its size is checked before it is read.
  Download restoreFile(const std::filesystem::path& file, std::string_view backupPassphrase);

  // Re-encrypts the vault under a new passphrase and fresh salt. No action is applied between
  // the snapshot and the key replacement. On failure the old passphrase still opens the vault.
  void changePassphrase(std::string_view newPassphrase, std::string_view confirmation);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qiro
