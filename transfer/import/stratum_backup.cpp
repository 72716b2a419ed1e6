#include "transfer/import/stratum_backup.h"

#include <array>

#include "base/user_error.h"
#include "transfer/import/cipher.h"
#include "transfer/import/fields.h"
#include "transfer/import/messages.h"

namespace qiro::stratum_backup {
namespace {

using namespace import_cipher;

constexpr std::string_view kHeader = "AUTHENTICATORPRO";
constexpr std::string_view kLegacyHeader = "AuthenticatorPro";
constexpr std::size_t kSalt = 16, kIv = 12, kTag = 16;
// The derivation's costs are the format's own, not the file's.
constexpr std::uint64_t kLanes = 4, kMemory = std::uint64_t{64} << 20, kPasses = 3;
// The description names AES-GCM but not its key size: each size GCM takes is tried, the
// tag deciding, the likeliest first.
constexpr std::array<std::size_t, 3> kKeySizes = {32, 16, 24};

struct Backup {
  Bytes salt, iv, ciphertext, tag;
};

Backup readBackup(std::string_view bytes) {
  if (bytes.starts_with(kLegacyHeader)) {
    throw UserError(encrypted_messages::unsupportedVersion("Stratum"));
  }
  if (!bytes.starts_with(kHeader) || bytes.size() <= kHeader.size() + kSalt + kIv + kTag) {
    encrypted_fields::damaged();
  }
  const Bytes all = import_cipher::bytes(bytes);
  const Bytes body = all.subspan(kHeader.size());
  return {body.first(kSalt), body.subspan(kSalt, kIv),
          body.subspan(kSalt + kIv, body.size() - kSalt - kIv - kTag), body.last(kTag)};
}

}  // namespace

bool isEncryptedBackup(std::string_view bytes) {
  return bytes.starts_with(kHeader) || bytes.starts_with(kLegacyHeader);
}

void checkBackup(std::string_view bytes) { (void)readBackup(bytes); }

WipingString openBackup(std::string_view bytes, std::string_view password) {
  const Backup file = readBackup(bytes);
  for (const std::size_t size : kKeySizes) {
    const SecureBytes key = argon2idLanes(password, file.salt, kPasses, kMemory, kLanes, size);
    if (auto plain = openAesGcm(import_cipher::bytes(key), file.iv, file.ciphertext, file.tag)) {
      return encrypted_fields::plainText(*plain);
    }
  }
  throw UserError(encrypted_messages::kWrongPassword);
}

}  // namespace qiro::stratum_backup
