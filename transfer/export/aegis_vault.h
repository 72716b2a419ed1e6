#pragma once
// Aegis's encrypted vault (its docs/vault.md), written for moving to Aegis or to any app that
// reads it: one password slot (scrypt N = 2^15, r = 8, p = 1 over a fresh 32-byte salt) wraps
// a fresh 32-byte master key with AES-256-GCM; the database (content version 3) is sealed
// with AES-256-GCM under the master key. Every nonce is fresh.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/secure.h"
#include "vault/document.h"

namespace qiro::aegis_export {

inline constexpr std::uint64_t kScryptN = 1u << 15;
inline constexpr std::uint64_t kScryptR = 8;
inline constexpr std::uint64_t kScryptP = 1;

// The database Aegis keeps inside the vault, as JSON text: every entry not in the Trash, in
// list order, with issuer, account (`name`), type, algorithm, digits, period (TOTP, Steam)
// or counter (HOTP), secret, note and bookmark (`favorite`); each distinct tag becomes a
// group (in order of first use) that the entry lists. Aliases, usage and order are left out.
[[nodiscard]] WipingString databaseText(const std::vector<Entry>& entries);

// Throws UserError("Use a passphrase of 14–1024 characters") for a password outside the
// backup passphrase's rule (14–1024 UTF-16 code units).
void checkPassword(std::string_view password);

// The whole vault file. The password must follow the backup passphrase's rule (14–1024
// UTF-16 code units; UserError "Use a passphrase of 14–1024 characters" otherwise).
[[nodiscard]] WipingString vaultText(const std::vector<Entry>& entries, std::string_view password);

}  // namespace qiro::aegis_export
