#include "cli/vault_access.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/user_error.h"
#include "vault/store.h"

namespace qiro::cli {

std::filesystem::path userDataDir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
    return data;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : "/";
  }
  return std::filesystem::path(home) / ".local" / "share";
}

std::unique_ptr<VaultSession> startSession() {
  SessionOptions options;
  options.userDataDir = userDataDir();
  auto session = std::make_unique<VaultSession>(std::move(options));
  (void)session->start();
  return session;
}

std::unique_ptr<VaultSession> unlockVault(Passphrases& passphrases) {
  auto session = startSession();
  if (!session->hasVault()) {
    throw UserError("No vault is stored in " + VaultStore::pathFor(userDataDir()).string() +
                    ". Create one with: qiro-auth-cli create");
  }
  const WipingString passphrase = passphrases.ask("Vault passphrase: ");
  if (!session->submit(passphrase)) throw UserError(session_messages::kCouldNotUnlock);
  return session;
}

}  // namespace qiro::cli
