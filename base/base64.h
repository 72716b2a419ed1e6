#pragma once
// Base64 of RFC 4648 section 4, padded on output. One decoder with two padding rules:
// the vault's own files are read forgivingly (WHATWG Infra), other apps' payloads strictly
// (RFC 4648 after completing the padding).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace qiro::base64 {

enum class Padding {
  // WHATWG Infra: "=" is stripped only from a length that is a multiple of four; any "="
  // left over fails.
  forgiving,
  // RFC 4648: at most two "=" at the end, and no more than the last group leaves room for;
  // the rest is completed. "aA=" reads as "aA==".
  strict,
};

[[nodiscard]] std::string encode(const std::uint8_t* data, std::size_t size);

// True when the text is one or more alphabet characters followed by at most two "=".
[[nodiscard]] bool isAlphabetText(std::string_view text) noexcept;

// The decoded size, or none when the text does not decode under the rule.
[[nodiscard]] std::optional<std::size_t> decodedSize(std::string_view text,
                                                     Padding rule = Padding::forgiving) noexcept;

// Decodes into `out` (replaced); false when the text does not decode. Under both rules a
// final group of one character fails and bits that make no whole byte are ignored.
[[nodiscard]] bool decode(std::string_view text, SecureBytes& out,
                          Padding rule = Padding::forgiving);

}  // namespace qiro::base64
