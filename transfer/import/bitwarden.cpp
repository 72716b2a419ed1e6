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

// Everything but the ciphers.
struct Export {
  std::string salt;
  std::uint64_t iterations;
  EncString validation, data;
};

Export readExport(std::string_view text) {
  const nlohmann::json file = f::parse(text);
  if (f::member(file, "encrypted") != true || f::member(file, "passwordProtected") != true) {
    f::damaged();
  }
  if (f::count(file, "kdfType") != kPbkdf2) unsupported();
  Export out{std::string(f::text(file, "salt")), f::count(file, "kdfIterations"),
             readEncString(f::text(file, "encKeyValidation_DO_NOT_EDIT")),
             readEncString(f::text(file, "data"))};
  checkPbkdf2Cost(out.iterations);
  return out;
}

}  // namespace

void checkExport(std::string_view text) { (void)readExport(text); }

WipingString openExport(std::string_view text, std::string_view password) {
  const Export file = readExport(text);
  const SecureBytes master =
      pbkdf2(Digest::Sha256, password, bytes(file.salt), file.iterations, 32);
  const StretchedKey key{hkdfExpandSha256(bytes(master), "enc", 32),
                         hkdfExpandSha256(bytes(master), "mac", 32)};
  (void)open(key, file.validation);
  return f::plainText(open(key, file.data));
}

}  // namespace qiro::bitwarden
