#pragma once
// Setup keys: base32 text (RFC 4648 section 6 alphabet) as users type, paste and import it,
// and its canonical form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/check_result.h"
#include "base/secure.h"
#include "base/text.h"

namespace qiro {

// Normalises setup-key text (drops white space and "=", full Unicode upper-casing) and
// checks it. Payload: the normalised text (not yet canonical). Failures: the noSecret,
// alphabet or short message.
CheckResult<std::string> checkSecret(std::string_view text);

// Decodes normalised base32 text into key bytes; trailing bits that make no whole byte are
// dropped. A character outside the alphabet throws std::invalid_argument (internal fault).
std::vector<std::uint8_t> decodeBase32(std::string_view normalised);
// The same into a buffer wiped when freed: the key bytes of a stored secret.
SecureBytes decodeBase32Key(std::string_view normalised);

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
