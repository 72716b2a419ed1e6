#pragma once
// The window's vault, reached the window's way: its store in the same data folder, its
// session for unlocking, saving and the conditional write.
#include <filesystem>
#include <memory>

#include "cli/passphrase.h"
#include "vault/session.h"

namespace qiro::cli {

// XDG_DATA_HOME, else ~/.local/share: the user data dir the window's toolkit uses.
[[nodiscard]] std::filesystem::path userDataDir();

// A started session of that store. Throws UserError("Cannot read local storage.").
[[nodiscard]] std::unique_ptr<VaultSession> startSession();

// The stored vault, unlocked with the vault passphrase asked for first. Throws UserError when
// no vault is stored, and the session's unlock message for every failed unlock.
[[nodiscard]] std::unique_ptr<VaultSession> unlockVault(Passphrases& passphrases);

}  // namespace qiro::cli
