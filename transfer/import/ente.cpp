#include "transfer/import/ente.h"

#include "base/user_error.h"
#include "transfer/import/cipher.h"
#include "transfer/import/fields.h"
#include "transfer/import/messages.h"

namespace qiro::ente {

namespace f = encrypted_fields;
using namespace import_cipher;

WipingString openExport(std::string_view text, std::string_view password) {
  const nlohmann::json file = f::parse(text);
  if (f::count(file, "version") != 1) {
    throw UserError(encrypted_messages::unsupportedVersion("Ente Auth"));
  }
  const nlohmann::json& kdf = f::member(file, "kdfParams");
  const std::uint64_t memory = f::count(kdf, "memLimit"), passes = f::count(kdf, "opsLimit");
  const SecureBytes salt = f::base64(f::text(kdf, "salt"));
  const SecureBytes nonce = f::base64(f::text(file, "encryptionNonce"));
  const SecureBytes sealed = f::base64(f::text(file, "encryptedData"));
  if (nonce.size() != 24 || sealed.size() < 17) f::damaged();

  const SecureBytes key = argon2id(password, bytes(salt), passes, memory, 32);
  auto plain = openXChaCha20Poly1305(bytes(key), bytes(nonce), bytes(sealed));
  if (!plain) plain = openXChaCha20Stream(bytes(key), bytes(nonce), bytes(sealed));
  if (!plain) throw UserError(encrypted_messages::kWrongPassword);
  return f::plainText(*plain);
}

}  // namespace qiro::ente
