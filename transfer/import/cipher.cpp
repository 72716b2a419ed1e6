#include "transfer/import/cipher.h"

#include <argon2.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <memory>

#include "base/user_error.h"
#include "transfer/import/messages.h"
#include "transfer/import/work_limits.h"

namespace qiro::import_cipher {
namespace {

[[noreturn]] void damaged() { throw UserError(encrypted_messages::kDamaged); }

int checkedInt(std::size_t n) {
  if (n > 0x7fffffff) damaged();
  return static_cast<int>(n);
}

struct KdfFree {
  void operator()(EVP_KDF* k) const noexcept { EVP_KDF_free(k); }
  void operator()(EVP_KDF_CTX* c) const noexcept { EVP_KDF_CTX_free(c); }
  void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};

void initSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
}

}  // namespace

SecureBytes scrypt(std::string_view password, Bytes salt, std::uint64_t n, std::uint64_t r,
                   std::uint64_t p, std::size_t length) {
  checkScryptCost(n, r, p);
  const std::uint64_t memory = 128 * r * (n + 2 + p);
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr));
  if (!kdf) throw std::runtime_error("scrypt unavailable");
  std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) throw std::bad_alloc();
  auto r32 = static_cast<std::uint32_t>(r);
  auto p32 = static_cast<std::uint32_t>(p);
  std::uint64_t maxmem = memory + 1024;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()),
                                        password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()),
                                        salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r32),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p32),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
      OSSL_PARAM_construct_end()};
  SecureBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
    throw std::runtime_error("scrypt failed");
  }
  return out;
}

SecureBytes pbkdf2(Digest digest, std::string_view password, Bytes salt, std::uint64_t iterations,
                   std::size_t length) {
  checkPbkdf2Cost(iterations);
  const EVP_MD* md = digest == Digest::Sha1     ? EVP_sha1()
                     : digest == Digest::Sha256 ? EVP_sha256()
                                                : EVP_sha512();
  SecureBytes out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), checkedInt(password.size()), salt.data(),
                        checkedInt(salt.size()), static_cast<int>(iterations), md,
                        checkedInt(out.size()), out.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

SecureBytes argon2id(std::string_view password, Bytes salt, std::uint64_t passes,
                     std::uint64_t memory, std::size_t length) {
  initSodium();
  checkArgon2idCost(passes, memory);
  if (salt.size() != crypto_pwhash_SALTBYTES || passes < crypto_pwhash_OPSLIMIT_MIN ||
      memory < crypto_pwhash_MEMLIMIT_MIN || length < crypto_pwhash_BYTES_MIN) {
    damaged();
  }
  SecureBytes out(length);
  if (crypto_pwhash(out.data(), out.size(), password.data(), password.size(), salt.data(), passes,
                    static_cast<std::size_t>(memory), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::bad_alloc();  // libsodium fails here only when it cannot allocate
  }
  return out;
}

SecureBytes argon2idLanes(std::string_view password, Bytes salt, std::uint64_t passes,
                          std::uint64_t memory, std::uint64_t lanes, std::size_t length) {
  checkArgon2idCost(passes, memory, lanes);
  if (salt.size() < ARGON2_MIN_SALT_LENGTH || length < ARGON2_MIN_OUTLEN) damaged();
  SecureBytes out(length);
  const int result = argon2id_hash_raw(
      static_cast<std::uint32_t>(passes), static_cast<std::uint32_t>(memory / 1024),
      static_cast<std::uint32_t>(lanes), password.data(), password.size(), salt.data(), salt.size(),
      out.data(), out.size());
  if (result == ARGON2_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (result != ARGON2_OK) damaged();
  return out;
}

SecureBytes hkdfExpandSha256(Bytes prk, std::string_view info, std::size_t length) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) throw std::runtime_error("HKDF unavailable");
  std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) throw std::bad_alloc();
  int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
  char sha256[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
                         OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, sha256, 0),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(prk.data()), prk.size()),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
                         OSSL_PARAM_construct_end()};
  SecureBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
    throw std::runtime_error("HKDF failed");
  }
  return out;
}

SecureBytes sha256(Bytes data) {
  SecureBytes out(32);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::optional<SecureBytes> openAesGcm(Bytes key, Bytes nonce, Bytes ciphertext, Bytes tag,
                                      Bytes associated) {
  const EVP_CIPHER* cipher = key.size() == 32   ? EVP_aes_256_gcm()
                             : key.size() == 16 ? EVP_aes_128_gcm()
                             : key.size() == 24 ? EVP_aes_192_gcm()
                                                : nullptr;
  if (!cipher || nonce.empty() || tag.size() != 16) damaged();
  std::unique_ptr<EVP_CIPHER_CTX, KdfFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::bad_alloc();
  SecureBytes plain(ciphertext.size() + 1);
  int len = 0, tail = 0;
  bool ok = EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, checkedInt(nonce.size()),
                                nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1;
  if (ok && !associated.empty()) {
    ok = EVP_DecryptUpdate(ctx.get(), nullptr, &len, associated.data(),
                           checkedInt(associated.size())) == 1;
  }
  ok = ok &&
       EVP_DecryptUpdate(ctx.get(), plain.data(), &len, ciphertext.data(),
                         checkedInt(ciphertext.size())) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16,
                           const_cast<std::uint8_t*>(tag.data())) == 1;
  if (!ok) throw std::runtime_error("AES-GCM failed");
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1) return std::nullopt;
  plain.resize(static_cast<std::size_t>(len) + static_cast<std::size_t>(tail));
  return plain;
}

std::optional<SecureBytes> openAesCbc(Bytes key, Bytes iv, Bytes ciphertext) {
  if (key.size() != 32 || iv.size() != 16 || ciphertext.empty() || ciphertext.size() % 16 != 0) {
    damaged();
  }
  std::unique_ptr<EVP_CIPHER_CTX, KdfFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::bad_alloc();
  SecureBytes plain(ciphertext.size() + 16);
  int len = 0, tail = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, ciphertext.data(),
                        checkedInt(ciphertext.size())) != 1) {
    throw std::runtime_error("AES-CBC failed");
  }
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1) return std::nullopt;
  plain.resize(static_cast<std::size_t>(len) + static_cast<std::size_t>(tail));
  return plain;
}

bool hmacSha256Matches(Bytes key, std::initializer_list<Bytes> parts, Bytes mac) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                         &EVP_MAC_free);
  if (!hmac) throw std::runtime_error("HMAC unavailable");
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(hmac.get()),
                                                                &EVP_MAC_CTX_free);
  char sha256[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha256, 0),
                               OSSL_PARAM_construct_end()};
  std::uint8_t out[EVP_MAX_MD_SIZE];
  std::size_t outLength = 0;
  bool ok = ctx && EVP_MAC_init(ctx.get(), key.data(), key.size(), params) == 1;
  for (const Bytes& part : parts) {
    ok = ok && EVP_MAC_update(ctx.get(), part.data(), part.size()) == 1;
  }
  ok = ok && EVP_MAC_final(ctx.get(), out, &outLength, sizeof out) == 1;
  if (!ok) throw std::runtime_error("HMAC failed");
  const bool same = mac.size() == outLength && CRYPTO_memcmp(out, mac.data(), outLength) == 0;
  secureWipe(out, sizeof out);
  return same;
}

std::optional<SecureBytes> openXChaCha20Poly1305(Bytes key, Bytes nonce, Bytes sealed,
                                                 Bytes associated) {
  initSodium();
  if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES ||
      nonce.size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ||
      sealed.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) {
    damaged();
  }
  SecureBytes plain(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES + 1);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), &length, nullptr, sealed.data(), sealed.size(), associated.data(),
          associated.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(static_cast<std::size_t>(length));
  return plain;
}

std::optional<SecureBytes> openXChaCha20Stream(Bytes key, Bytes header, Bytes sealed) {
  initSodium();
  if (key.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES ||
      header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES ||
      sealed.size() < crypto_secretstream_xchacha20poly1305_ABYTES) {
    damaged();
  }
  crypto_secretstream_xchacha20poly1305_state state;
  if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data(), key.data()) != 0) {
    return std::nullopt;
  }
  SecureBytes plain(sealed.size() - crypto_secretstream_xchacha20poly1305_ABYTES + 1);
  unsigned long long length = 0;
  unsigned char tag = 0;
  const int pulled = crypto_secretstream_xchacha20poly1305_pull(
      &state, plain.data(), &length, &tag, sealed.data(), sealed.size(), nullptr, 0);
  secureWipe(&state, sizeof state);
  if (pulled != 0 || tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL) return std::nullopt;
  plain.resize(static_cast<std::size_t>(length));
  return plain;
}

}  // namespace qiro::import_cipher
