#pragma once
// The key derivations and ciphers other apps' encrypted exports use, from OpenSSL 3 and
// libsodium, and nothing else: this file is the one the fuzz targets replace, so that they
// reach the readers behind the ciphers. Every cost comes from the file: each derivation
// first checks it (transfer/import/work_limits.h) before doing any of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/secure.h"

namespace qiro::import_cipher {

using Bytes = std::span<const std::uint8_t>;

// scrypt (RFC 7914). N must be a power of two above 1. Throws UserError(kTooMuchWork) for
// N above 2^20, p above 16 or more than 1 GiB of memory, UserError(kDamaged) for N, r or p
// that scrypt cannot take.
[[nodiscard]] SecureBytes scrypt(std::string_view password, Bytes salt, std::uint64_t n,
                                 std::uint64_t r, std::uint64_t p, std::size_t length);

enum class Digest { Sha1, Sha256, Sha512 };
// PBKDF2-HMAC (RFC 8018). Throws UserError(kTooMuchWork) above 10 000 000 iterations and
// UserError(kDamaged) for none.
[[nodiscard]] SecureBytes pbkdf2(Digest digest, std::string_view password, Bytes salt,
                                 std::uint64_t iterations, std::size_t length);

// Argon2id v1.3 with libsodium's limits: `memory` in bytes. Throws UserError(kTooMuchWork)
// above 1 GiB or 64 passes, UserError(kDamaged) for values libsodium refuses.
[[nodiscard]] SecureBytes argon2id(std::string_view password, Bytes salt, std::uint64_t passes,
                                   std::uint64_t memory, std::size_t length);

// Argon2id v1.3 of the reference library, for what libsodium's does not take: a salt of 8
// bytes or more and up to 16 lanes, each on a thread. `memory` in bytes. Throws as argon2id,
// and UserError(kTooMuchWork) above 16 lanes.
[[nodiscard]] SecureBytes argon2idLanes(std::string_view password, Bytes salt, std::uint64_t passes,
                                        std::uint64_t memory, std::uint64_t lanes,
                                        std::size_t length);

// HKDF-Expand with SHA-256 (RFC 5869), `prk` taken as the pseudorandom key as it is.
[[nodiscard]] SecureBytes hkdfExpandSha256(Bytes prk, std::string_view info, std::size_t length);

// SHA-256 of the bytes.
[[nodiscard]] SecureBytes sha256(Bytes data);

// AES-GCM with a 32-byte key (AES-256), or 16 or 24 bytes; none when the tag does not
// verify. A 12-byte nonce is the usual one; others are used as GCM defines them.
[[nodiscard]] std::optional<SecureBytes> openAesGcm(Bytes key, Bytes nonce, Bytes ciphertext,
                                                    Bytes tag, Bytes associated = {});

// AES-256-CBC with PKCS#7 padding; none when the padding is wrong. Only ever called after
// the ciphertext's MAC has been checked.
[[nodiscard]] std::optional<SecureBytes> openAesCbc(Bytes key, Bytes iv, Bytes ciphertext);

// HMAC-SHA256 of the parts, one after another, compared with `mac` in constant time.
[[nodiscard]] bool hmacSha256Matches(Bytes key, std::initializer_list<Bytes> parts, Bytes mac);

// XChaCha20-Poly1305 (IETF), the tag at the end of `sealed`; none when it does not verify.
[[nodiscard]] std::optional<SecureBytes> openXChaCha20Poly1305(Bytes key, Bytes nonce, Bytes sealed,
                                                               Bytes associated = {});

// libsodium's secret stream (XChaCha20-Poly1305) of one final message: `header` from the
// pushing side, the tag at the end of `sealed`; none when it does not verify or the message
// is not the stream's last.
[[nodiscard]] std::optional<SecureBytes> openXChaCha20Stream(Bytes key, Bytes header, Bytes sealed);

inline Bytes bytes(const SecureBytes& b) { return {b.data(), b.size()}; }
inline Bytes bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qiro::import_cipher
