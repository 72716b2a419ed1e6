#pragma once
// Stratum's (formerly Authenticator Pro's) encrypted backup, as its "Backup format" page
// describes it: a binary file, "AUTHENTICATORPRO", a 16-byte salt, a 12-byte IV, then the
// plain .authpro JSON under AES-GCM with its 16-byte tag last; the key is Argon2id with 4
// lanes, 64 MiB and 3 passes. The older "AuthenticatorPro" file (AES-CBC without a MAC) is
// recognised and refused as a version not supported.
#include <string_view>

#include "base/secure.h"

namespace qiro::stratum_backup {

// Whether the bytes begin as either encrypted backup does.
[[nodiscard]] bool isEncryptedBackup(std::string_view bytes);

// Refuses, as openBackup would, the older backup and a file too short to hold the parts.
void checkBackup(std::string_view bytes);

// The plain .authpro JSON the backup holds. Throws the messages of openEncryptedExport
// (transfer/import/encrypted.h).
[[nodiscard]] WipingString openBackup(std::string_view bytes, std::string_view password);

}  // namespace qiro::stratum_backup
