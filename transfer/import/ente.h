#pragma once
// Ente Auth's encrypted export (its migration-guides/encrypted_export.md): Argon2id of the
// password with the file's opsLimit, memLimit and salt; the export's otpauth lines under
// XChaCha20-Poly1305 with `encryptionNonce`.
#include <string_view>

#include "base/secure.h"

namespace qiro::ente {

// Refuses, as openExport would, a file whose structure is broken, whose version is unknown
// or whose costs are past the bounds, without deriving anything.
void checkExport(std::string_view text);

// The otpauth lines the export holds. The description names the cipher, not libsodium's
// construction: the IETF AEAD is tried, then the secret stream whose header the nonce would
// be; both authenticate. Throws the messages of openEncryptedExport.
[[nodiscard]] WipingString openExport(std::string_view text, std::string_view password);

}  // namespace qiro::ente
