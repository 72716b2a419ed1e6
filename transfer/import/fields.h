#pragma once
// Reading the unencrypted fields of an encrypted export: anything missing, of the wrong
// type or badly encoded is "This export is damaged.".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/secure.h"

namespace qiro::encrypted_fields {

// The export's JSON (it holds no secret in the clear).
[[nodiscard]] nlohmann::json parse(std::string_view text);

[[nodiscard]] const nlohmann::json& member(const nlohmann::json& object, std::string_view name);
[[nodiscard]] std::string_view text(const nlohmann::json& object, std::string_view name);
// A whole number of at least 0.
[[nodiscard]] std::uint64_t count(const nlohmann::json& object, std::string_view name);
// Hexadecimal text, of exactly `size` bytes unless `size` is 0.
[[nodiscard]] SecureBytes hex(const nlohmann::json& object, std::string_view name,
                              std::size_t size = 0);
// Hexadecimal text (either case, even length) as bytes; none otherwise.
[[nodiscard]] std::optional<SecureBytes> fromHex(std::string_view text);
// Base64 text (RFC 4648, padding completed).
[[nodiscard]] SecureBytes base64(std::string_view text);

[[noreturn]] void damaged();

// The decrypted bytes as text, wrapped as `before` + bytes + `after`.
[[nodiscard]] WipingString plainText(const SecureBytes& bytes, std::string_view before = {},
                                     std::string_view after = {});

}  // namespace qiro::encrypted_fields
