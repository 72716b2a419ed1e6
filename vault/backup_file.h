#pragma once
// A .norvo backup as a file: read with the restore's checks, and opened with its own
// passphrase. Restore and a check that a backup opens (without restoring it) share these.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vault/document.h"
#include "vault/envelope.h"

namespace qiro {

namespace backup_messages {
inline constexpr const char* kNotRegularFile = "Backup is not a regular file";
// A check that a backup opens, failed by a wrong passphrase or damaged bytes.
inline constexpr const char* kCouldNotOpen = "Could not open this backup. Check its passphrase.";
}  // namespace backup_messages

// Only a regular file of at most 8388608 bytes is read. Throws UserError("Backup is not a
// regular file"), UserError("Backup exceeds 8 MB"), or FileReadError for a file that cannot
// be opened or read.
[[nodiscard]] std::string readBackupFile(const std::filesystem::path& file);

// Checks the text as an envelope of this application, derives the key from the passphrase
// and the backup's own salt, decrypts and validates. Throws UserError for a text that is not
// such an envelope or a document that fails validation, EnvelopeAuthError for a wrong
// passphrase or damaged bytes. `iterations` is for tests only.
[[nodiscard]] VaultDocument openBackup(std::string_view backupText, std::string_view passphrase,
                                       std::uint32_t iterations = kKdfIterations);

}  // namespace qiro
