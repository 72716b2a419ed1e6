#pragma once
// Bitwarden's password-protected JSON export (its help pages on encrypted exports and the
// EncString format): PBKDF2-HMAC-SHA256 or Argon2id of the password with the file's salt,
// stretched by HKDF-Expand into an AES-256-CBC key and an HMAC-SHA256 key; `data` is an
// EncString of the plain JSON export.
#include <string_view>

#include "base/secure.h"

namespace qiro::bitwarden {

// Refuses, as openExport would, a file whose structure is broken, whose KDF or EncString
// type is not supported or whose cost is past the bound, without deriving anything.
void checkExport(std::string_view text);

// The plain JSON export the file holds. Throws the messages of openEncryptedExport
// (transfer/import/encrypted.h); a KDF other than PBKDF2 (0) and Argon2id (1) is "This
// Bitwarden export version is not supported.".
[[nodiscard]] WipingString openExport(std::string_view text, std::string_view password);

}  // namespace qiro::bitwarden
