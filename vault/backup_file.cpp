#include "vault/backup_file.h"

#include "base/regular_file.h"
#include "base/user_error.h"

namespace qiro {

std::string readBackupFile(const std::filesystem::path& file) {
  try {
    return readRegularFile(file, kMaxEnvelopeChars);
  } catch (const FileReadError& e) {
    if (e.kind() == FileReadError::Kind::NotRegular) {
      throw UserError(backup_messages::kNotRegularFile);
    }
    if (e.kind() == FileReadError::Kind::TooLarge) throw UserError(envelope_messages::kTooLarge);
    throw;
  }
}

VaultDocument openBackup(std::string_view backupText, std::string_view passphrase,
                         std::uint32_t iterations) {
  if (backupText.size() > kMaxEnvelopeChars) throw UserError(envelope_messages::kTooLarge);
  const VaultEnvelope envelope = readEnvelope(backupText);
  // The backup's own salt; its iterations are necessarily kKdfIterations.
  const VaultKey key = deriveKey(passphrase, envelope.salt, iterations);
  return openEnvelope(envelope, key);
}

}  // namespace qiro
