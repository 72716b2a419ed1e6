#pragma once
// Setup keys: base32 text (RFC 4648 section 6 alphabet) as users type, paste and import it,
// its canonical form, and the Unicode white space that every trimmed field uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "otp/check_result.h"

namespace qiro {

// --- Unicode white space (U+0009–000D, U+0020, U+00A0, U+1680, U+2000–200A, U+2028,
// U+2029, U+202F, U+205F, U+3000, U+FEFF) ---
bool isUnicodeSpace(char32_t c);
// Removes that white space from both ends of UTF-8 text. Bytes that are not valid UTF-8
// are never treated as white space and are kept.
std::string trimUnicodeSpace(std::string_view utf8);

// --- Other Unicode text helpers ---
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view bytes);
// Full Unicode upper-casing in the root locale ("ß" → "SS"); invalid UTF-8 becomes U+FFFD.
std::string upperCaseFull(std::string_view utf8);

// --- Setup keys ---
// Normalises setup-key text (drops white space and "=", full Unicode upper-casing) and
// checks it. Payload: the normalised text (not yet canonical). Failures: the noSecret,
// alphabet or short message.
CheckResult<std::string> checkSecret(std::string_view text);

// Decodes normalised base32 text into key bytes; trailing bits that make no whole byte are
// dropped. A character outside the alphabet throws std::invalid_argument (internal fault).
std::vector<std::uint8_t> decodeBase32(std::string_view normalised);

// Encodes bytes as unpadded upper-case base32.
std::string encodeBase32(const std::uint8_t* data, std::size_t size);
inline std::string encodeBase32(const std::vector<std::uint8_t>& bytes) {
  return encodeBase32(bytes.data(), bytes.size());
}

// checkSecret, then decode and re-encode. Throws qiro::UserError with checkSecret's message.
[[nodiscard]] std::string canonicalSecret(std::string_view text);

// True when the text is exactly its own canonical form.
bool isCanonicalSecret(std::string_view text);

}  // namespace qiro
