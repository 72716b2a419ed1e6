#pragma once
// Reading the base64 that other authenticators wrap their data in, whichever alphabet
// (RFC 4648 sections 4 and 5) they chose.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro {

// Base64 in the standard or the URL-safe alphabet, with or without "=" padding (at most two);
// a space is read as "+" (a "+" that became a space on the way). A final group of one
// character fails; bits that make no whole byte are ignored. Nothing on any failure.
std::optional<std::vector<std::uint8_t>> decodeBase64Lenient(std::string_view text);

}  // namespace qiro
