#include "transfer/import/ente.h"

#include "base/user_error.h"
#include "transfer/import/cipher.h"
#include "transfer/import/fields.h"
#include "transfer/import/messages.h"
#include "transfer/import/work_limits.h"

namespace qiro::ente {

namespace f = encrypted_fields;
using namespace import_cipher;

namespace {

// Everything but the ciphers.
struct Export {
  std::uint64_t memory, passes;
  SecureBytes salt, nonce, sealed;
};

Export readExport(std::string_view text) {
  const nlohmann::json file = f::parse(text);
  if (f::count(file, "version") != 1) {
    throw UserError(encrypted_messages::unsupportedVersion("Ente Auth"));
  }
  const nlohmann::json& kdf = f::member(file, "kdfParams");
  Export out{f::count(kdf, "memLimit"), f::count(kdf, "opsLimit"), f::base64(f::text(kdf, "salt")),
             f::base64(f::text(file, "encryptionNonce")),
             f::base64(f::text(file, "encryptedData"))};
  checkArgon2idCost(out.passes, out.memory);
  if (out.salt.size() != 16 || out.nonce.size() != 24 || out.sealed.size() < 17) f::damaged();
  return out;
}

}  // namespace

void checkExport(std::string_view text) { (void)readExport(text); }

WipingString openExport(std::string_view text, std::string_view password) {
  const Export file = readExport(text);
  const SecureBytes key = argon2id(password, bytes(file.salt), file.passes, file.memory, 32);
  auto plain = openXChaCha20Poly1305(bytes(key), bytes(file.nonce), bytes(file.sealed));
  if (!plain) plain = openXChaCha20Stream(bytes(key), bytes(file.nonce), bytes(file.sealed));
  if (!plain) throw UserError(encrypted_messages::kWrongPassword);
  return f::plainText(*plain);
}

}  // namespace qiro::ente
