#pragma once
// Where tests make the vault's work cheap or step into it: one object a test gives the session
// (which hands it on to its store) or a store. The program gives none.
#include <cstdint>
#include <functional>

#include "vault/envelope.h"

namespace qiro {

struct VaultHooks {
  // A cheaper key derivation for new keys and unlocks. Envelopes always record kKdfIterations.
  std::uint32_t kdfIterations = kKdfIterations;
  // Runs during a create, after sealing and before the conditional write.
  std::function<void()> beforeCreateWrite;
  // Caps the store's database at this many pages before each write (0: no cap), to run out
  // of room on purpose.
  long long maxPages = 0;
};

[[nodiscard]] inline std::uint32_t kdfIterations(const VaultHooks* hooks) noexcept {
  return hooks != nullptr ? hooks->kdfIterations : kKdfIterations;
}

}  // namespace qiro
