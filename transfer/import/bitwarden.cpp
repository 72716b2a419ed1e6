#include "transfer/import/bitwarden.h"

#include "base/user_error.h"
#include "transfer/import/cipher.h"
#include "transfer/import/fields.h"
#include "transfer/import/messages.h"
#include "transfer/import/work_limits.h"

namespace qiro::bitwarden {
namespace {

namespace f = encrypted_fields;
using namespace import_cipher;

constexpr std::uint64_t kPbkdf2 = 0;
constexpr std::uint64_t kArgon2id = 1;

[[noreturn]] void unsupported() {
  throw UserError(encrypted_messages::unsupportedVersion("Bitwarden"));
}

// "2.<iv>|<ciphertext>|<mac>", each part base64: AES-256-CBC with HMAC-SHA256 over iv and
// ciphertext. Only this type is written for exports.
struct EncString {
  SecureBytes iv, ciphertext, mac;
};

EncString readEncString(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) f::damaged();
  if (text.substr(0, dot) != "2") unsupported();
  std::string_view rest = text.substr(dot + 1);
  const auto first = rest.find('|');
  const auto second = first == std::string_view::npos ? first : rest.find('|', first + 1);
  if (second == std::string_view::npos || rest.find('|', second + 1) != std::string_view::npos) {
    f::damaged();
  }
  EncString out{f::base64(rest.substr(0, first)),
                f::base64(rest.substr(first + 1, second - first - 1)),
                f::base64(rest.substr(second + 1))};
  if (out.iv.size() != 16 || out.mac.size() != 32 || out.ciphertext.empty() ||
      out.ciphertext.size() % 16 != 0) {
    f::damaged();
  }
  return out;
}

struct StretchedKey {
  SecureBytes enc, mac;
};

// The MAC is checked before anything is decrypted; a wrong one means the wrong password or
// a changed file.
SecureBytes open(const StretchedKey& key, const EncString& value) {
  if (!hmacSha256Matches(bytes(key.mac), {bytes(value.iv), bytes(value.ciphertext)},
                         bytes(value.mac))) {
    throw UserError(encrypted_messages::kWrongPassword);
  }
  auto plain = openAesCbc(bytes(key.enc), bytes(value.iv), bytes(value.ciphertext));
  if (!plain) f::damaged();
  return std::move(*plain);
}

// Everything but the ciphers. Argon2id's memory is in MiB, as the account settings give it.
struct Export {
  std::uint64_t kdf;
  std::string salt;
  std::uint64_t iterations, memory = 0, lanes = 0;
  EncString validation, data;
};

Export readExport(std::string_view text) {
  const nlohmann::json file = f::parse(text);
  if (f::member(file, "encrypted") != true || f::member(file, "passwordProtected") != true) {
    f::damaged();
  }
  const std::uint64_t kdf = f::count(file, "kdfType");
  if (kdf != kPbkdf2 && kdf != kArgon2id) unsupported();
  Export out{kdf,
             std::string(f::text(file, "salt")),
             f::count(file, "kdfIterations"),
             0,
             0,
             readEncString(f::text(file, "encKeyValidation_DO_NOT_EDIT")),
             readEncString(f::text(file, "data"))};
  if (kdf == kPbkdf2) {
    checkPbkdf2Cost(out.iterations);
    return out;
  }
  const std::uint64_t mebibytes = f::count(file, "kdfMemory");
  if (mebibytes > kMaxMemoryBytes >> 20) throw UserError(encrypted_messages::kTooMuchWork);
  out.memory = mebibytes << 20;
  out.lanes = f::count(file, "kdfParallelism");
  checkArgon2idCost(out.iterations, out.memory, out.lanes);
  return out;
}

// The key the password and the file's KDF settings give, before HKDF stretches it.
SecureBytes masterKey(const Export& file, std::string_view password) {
  if (file.kdf == kPbkdf2) {
    return pbkdf2(Digest::Sha256, password, bytes(file.salt), file.iterations, 32);
  }
  // Argon2id takes the salt text's SHA-256, as the account KDF takes the e-mail address's.
  return argon2idLanes(password, bytes(sha256(bytes(file.salt))), file.iterations, file.memory,
                       file.lanes, 32);
}

}  // namespace

void checkExport(std::string_view text) { (void)readExport(text); }

WipingString openExport(std::string_view text, std::string_view password) {
  const Export file = readExport(text);
  const SecureBytes master = masterKey(file, password);
  const StretchedKey key{hkdfExpandSha256(bytes(master), "enc", 32),
                         hkdfExpandSha256(bytes(master), "mac", 32)};
  (void)open(key, file.validation);
  return f::plainText(open(key, file.data));
}

}  // namespace qiro::bitwarden
