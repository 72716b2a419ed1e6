#pragma once
// Base64 of RFC 4648 section 4: padded on output; read forgivingly as the WHATWG Infra
// standard does (padding optional, leftover low bits ignored).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vault/secure.h"

namespace qiro::base64 {

[[nodiscard]] std::string encode(const std::uint8_t* data, std::size_t size);

// True when the text is one or more alphabet characters followed by at most two "=".
[[nodiscard]] bool isAlphabetText(std::string_view text) noexcept;

// The decoded size under forgiving decoding, or none when the text does not decode.
[[nodiscard]] std::optional<std::size_t> decodedSize(std::string_view text) noexcept;

// Forgiving decode into `out` (replaced); false when the text does not decode.
[[nodiscard]] bool decode(std::string_view text, SecureBytes& out);

}  // namespace qiro::base64
