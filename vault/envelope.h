#pragma once
// The encrypted form of a vault: the stored record and the .norvo backup file alike.
//
// Compact JSON with exactly the members version, app, kdf, iterations, salt, iv, ciphertext
// (in that order). The key is PBKDF2-HMAC-SHA256 of the passphrase's UTF-8 bytes over a
// 16-byte salt; the document is sealed with AES-256-GCM under a fresh 12-byte nonce, and the
// associated data binds the format, the app id, the KDF and the salt text:
//   "NORVO-ENVELOPE-V1:" + app + ":" + kEnvelopeKdf + ":" + kKdfIterations + ":" + salt
// All functions are pure (apart from the random source) and safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/identity.h"
#include "base/secure.h"
#include "vault/document.h"

namespace qiro {

inline constexpr std::string_view kEnvelopeKdf = "PBKDF2-SHA256";
inline constexpr std::uint32_t kKdfIterations = 600000;
inline constexpr std::size_t kMaxPlaintextBytes = 5242880;
inline constexpr std::size_t kMaxEnvelopeChars = 8388608;
// A passphrase's length in UTF-16 code units, as the page counts it.
inline constexpr std::size_t kMinPassphraseLength = 14;
inline constexpr std::size_t kMaxPassphraseLength = 1024;
inline constexpr std::string_view kAssociatedDataPrefix = "NORVO-ENVELOPE-V1:";

namespace envelope_messages {
inline constexpr const char* kPassphraseLength = "Use a passphrase of 14–1024 characters";
inline constexpr const char* kVaultFull = "Vault is full. Export a backup before removing items.";
inline constexpr const char* kTooLarge = "Backup exceeds 8 MB";
inline constexpr const char* kUnsupported = "Unsupported backup for this app";
inline constexpr const char* kUnexpectedFields = "Unexpected backup fields";
inline constexpr const char* kInvalid = "Invalid encrypted vault";
inline constexpr const char* kNotJson = "Backup is not valid JSON";
inline constexpr const char* kTooDeep = "Backup is nested too deeply (more than 64 levels)";
inline constexpr const char* kBadBase64 = "Backup holds damaged base64 text";
}  // namespace envelope_messages

// A failed authentication (wrong key, changed bound member, damaged bytes). Deliberately not
// a UserError: callers show their own fallback ("Could not restore", "Could not unlock. …").
class EnvelopeAuthError : public std::runtime_error {
 public:
  EnvelopeAuthError() : std::runtime_error("envelope authentication failed") {}
};

// version, kdf and iterations are fixed (checked on reading), so only the variable members
// are held. salt, iv and ciphertext are the base64 texts exactly as written or read.
struct VaultEnvelope {
  std::string app;
  std::string salt;
  std::string iv;
  std::string ciphertext;

  bool operator==(const VaultEnvelope&) const = default;
};

struct NewKey {
  VaultKey key;
  std::string salt;  // base64 of 16 fresh random bytes
};

// A fresh key for a new passphrase (14..1024 UTF-16 code units, used exactly as typed).
// `iterations` is for tests only; everything written records kKdfIterations.
[[nodiscard]] NewKey newKey(std::string_view passphrase, std::uint32_t iterations = kKdfIterations);

// Throws UserError on an undecodable salt.
[[nodiscard]] VaultKey deriveKey(std::string_view passphrase, std::string_view salt,
                                 std::uint32_t iterations = kKdfIterations);

// Refuses a document over 5242880 bytes of JSON and encrypts it under a fresh nonce. The
// document has passed validation already (it was read, made by applyAction or committed):
// it is not checked again.
[[nodiscard]] VaultEnvelope sealDocument(const VaultDocument& document, const VaultKey& key,
                                         std::string_view salt, std::string_view appId = kAppId);

// Seals bytes as they are, unchecked: what sealDocument does after its size check. Tests and
// the fuzzer reach the reader's handling of any decrypted text this way.
[[nodiscard]] VaultEnvelope sealPlaintext(std::string_view plaintext, const VaultKey& key,
                                          std::string_view salt, std::string_view appId = kAppId);

// Compact JSON in the fixed member order.
[[nodiscard]] std::string envelopeText(const VaultEnvelope& envelope);

// Checks an envelope text without decrypting it. Throws UserError with the first failed
// check's message, in this order: size, JSON syntax, version/app/kdf/iterations, member
// set, base64 form of salt/iv/ciphertext, decoding, decoded sizes.
[[nodiscard]] VaultEnvelope readEnvelope(std::string_view text,
                                         std::string_view expectedAppId = kAppId);

// Decrypts and validates. Throws EnvelopeAuthError when authentication fails (nothing of
// the plaintext is released), UserError for JSON or validation failures.
[[nodiscard]] VaultDocument openEnvelope(const VaultEnvelope& envelope, const VaultKey& key);

}  // namespace qiro
