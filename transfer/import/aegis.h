#pragma once
// Aegis's encrypted vault (its docs/vault.md): password slots hold the master key wrapped
// with AES-256-GCM under a scrypt key; the database is AES-256-GCM under the master key.
#include <string_view>

#include "base/secure.h"

namespace qiro::aegis {

// Refuses, as openVault would, a vault whose structure is broken, whose version is unknown
// or whose costs are past the bounds, without deriving anything.
void checkVault(std::string_view text);

// The vault as its plain form, {"db": <the decrypted database>}. Throws the messages of
// openEncryptedExport (transfer/import/encrypted.h).
[[nodiscard]] WipingString openVault(std::string_view text, std::string_view password);

}  // namespace qiro::aegis
