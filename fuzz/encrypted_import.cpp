// Encrypted exports of other apps, with the ciphers replaced: this file stands in for
// transfer/import/cipher.cpp (the linker then takes these definitions and leaves that
// object out), so that an input's "ciphertext" is its plain text and the fuzzer reaches the
// structure checks, the cost checks and the plain readers behind the ciphers. A tag or MAC
// whose first byte is 0xff fails, as a wrong password would. Every input is read or refused
// with a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/user_error.h"
#include "transfer/import.h"
#include "transfer/import/cipher.h"
#include "transfer/import/messages.h"
#include "transfer/import/work_limits.h"

namespace qiro::import_cipher {
namespace {

SecureBytes zeros(std::size_t length) { return SecureBytes(length, 0); }
SecureBytes copy(Bytes b) { return {b.begin(), b.end()}; }
bool fails(Bytes tag) { return !tag.empty() && tag[0] == 0xff; }

}  // namespace

SecureBytes scrypt(std::string_view, Bytes, std::uint64_t n, std::uint64_t r, std::uint64_t p,
                   std::size_t length) {
  checkScryptCost(n, r, p);
  return zeros(length);
}
SecureBytes pbkdf2(Digest, std::string_view, Bytes, std::uint64_t iterations, std::size_t length) {
  checkPbkdf2Cost(iterations);
  return zeros(length);
}
SecureBytes argon2id(std::string_view, Bytes salt, std::uint64_t passes, std::uint64_t memory,
                     std::size_t length) {
  checkArgon2idCost(passes, memory);
  if (salt.size() != 16) throw UserError(encrypted_messages::kDamaged);
  return zeros(length);
}
SecureBytes argon2idLanes(std::string_view, Bytes salt, std::uint64_t passes, std::uint64_t memory,
                          std::uint64_t lanes, std::size_t length) {
  checkArgon2idCost(passes, memory, lanes);
  if (salt.size() < 8) throw UserError(encrypted_messages::kDamaged);
  return zeros(length);
}
SecureBytes hkdfExpandSha256(Bytes, std::string_view, std::size_t length) { return zeros(length); }
SecureBytes sha256(Bytes) { return zeros(32); }
std::optional<SecureBytes> openAesGcm(Bytes, Bytes, Bytes ciphertext, Bytes tag, Bytes) {
  if (fails(tag)) return std::nullopt;
  return copy(ciphertext);
}
// PKCS#7 padding, as AES-CBC leaves it.
std::optional<SecureBytes> openAesCbc(Bytes, Bytes, Bytes ciphertext) {
  const std::size_t pad = ciphertext.empty() ? 0 : ciphertext.back();
  if (pad == 0 || pad > 16 || pad > ciphertext.size()) return std::nullopt;
  return copy(ciphertext.first(ciphertext.size() - pad));
}
bool hmacSha256Matches(Bytes, std::initializer_list<Bytes>, Bytes mac) { return !fails(mac); }
std::optional<SecureBytes> openXChaCha20Poly1305(Bytes, Bytes, Bytes sealed, Bytes) {
  if (sealed.size() < 16 || fails(sealed.subspan(sealed.size() - 16))) return std::nullopt;
  return copy(sealed.first(sealed.size() - 16));
}
std::optional<SecureBytes> openXChaCha20Stream(Bytes key, Bytes header, Bytes sealed) {
  return openXChaCha20Poly1305(key, header, sealed, {});
}

}  // namespace qiro::import_cipher

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto entries = qiro::parseImport(text, "password");
    if (entries.empty()) __builtin_trap();
  } catch (const qiro::UserError&) {
  }
  return 0;
}
