#pragma once
// The per-user local store of the encrypted vault: one SQLite database
// <user data dir>/<kApplicationId>/norvo-auth-v1.sqlite3, table vault(key, value), holding
// the envelope text under the key "current".
//
// Writes are conditional: writeCurrent names the text the caller believes is stored and
// writes only if it still is, read-compare-write in one BEGIN IMMEDIATE transaction, so two
// windows or two running programs can never overwrite each other's saves.
//
// One VaultStore is one connection; it is not meant for concurrent use from several threads
// (the session serialises its calls). Other processes may hold their own connections.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/identity.h"

struct sqlite3;

namespace qiro {

struct VaultHooks;

namespace store_messages {
inline constexpr const char* kCannotOpen = "Cannot read local storage.";
inline constexpr const char* kCannotRead = "Cannot read local storage";
inline constexpr const char* kConflict =
    "Another window changed this vault. Lock and unlock to reload it.";
inline constexpr const char* kSaveFailed = "Save failed. Check free space and export a backup.";
}  // namespace store_messages

class VaultStore {
 public:
  VaultStore(const VaultStore&) = delete;
  VaultStore& operator=(const VaultStore&) = delete;
  ~VaultStore();

  // Where the store of `appId` lives under a user data dir.
  [[nodiscard]] static std::filesystem::path pathFor(const std::filesystem::path& userDataDir,
                                                     std::string_view appId = kAppId);

  // The envelope text under "current", or none. Throws UserError("Cannot read local storage").
  [[nodiscard]] std::optional<std::string> readCurrent();

  // Stores `text` if the record still equals `expected` (none = absent). Throws UserError with
  // the conflict message when it does not (nothing written), or the save-failed message when
  // the transaction fails for any other reason (the previous text stays).
  void writeCurrent(const std::optional<std::string>& expected, std::string_view text);

  // Opened read-only (it could not be opened for writing): every write fails as a save
  // failure.
  [[nodiscard]] bool readOnly() const noexcept { return readOnly_; }

  // Closes the connection; later calls fail as a read or save failure would.
  void close() noexcept;

 private:
  friend std::unique_ptr<VaultStore> openStore(const std::filesystem::path&, std::string_view,
                                               const VaultHooks*);
  // Opens for reading and writing, creating the store when needed.
  static std::unique_ptr<VaultStore> openWritable(const std::filesystem::path& path);
  explicit VaultStore(sqlite3* db, bool readOnly = false) : db_(db), readOnly_(readOnly) {}
  sqlite3* db_;
  bool readOnly_;
  const VaultHooks* hooks_ = nullptr;
};

// Opens (creating when needed: folder 0700, file 0600, table, user_version 1, WAL) the store
// of `appId` under `userDataDir` (the host passes the XDG data dir). A store that exists but
// cannot be opened for writing (a full disk, a read-only folder) is opened read-only.
// Throws UserError("Cannot read local storage.") when it cannot be opened at all, is locked
// by another connection past the busy timeout, or has an unknown schema.
// `hooks` (tests only) must outlive the store.
[[nodiscard]] std::unique_ptr<VaultStore> openStore(const std::filesystem::path& userDataDir,
                                                    std::string_view appId = kAppId,
                                                    const VaultHooks* hooks = nullptr);

}  // namespace qiro
