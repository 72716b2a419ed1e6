#pragma once
// Byte-level decoders for text that other authenticators wrap their data in: percent
// escapes (RFC 3986), base64 in either alphabet (RFC 4648 sections 4 and 5) and UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiro {

// RFC 3986 percent-decoding: every "%" must start two hexadecimal digits; "+" stays a plus
// sign. The result must be valid UTF-8. Nothing on any failure.
std::optional<std::string> percentDecode(std::string_view text);

// Base64 in the standard or the URL-safe alphabet, with or without "=" padding (at most two);
// a space is read as "+" (a "+" that became a space on the way). A final group of one
// character fails; bits that make no whole byte are ignored. Nothing on any failure.
std::optional<std::vector<std::uint8_t>> decodeBase64Lenient(std::string_view text);

// Standard base64 with padding.
std::string encodeBase64(const std::uint8_t* data, std::size_t size);

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool isValidUtf8(std::string_view text);

// Replaces every invalid UTF-8 sequence by U+FFFD (the WHATWG decoder's rule: one
// replacement per maximal invalid subpart).
std::string toValidUtf8(std::string_view bytes);

// Length of UTF-8 text in UTF-16 code units; an invalid byte counts as one unit.
std::size_t utf16Length(std::string_view utf8);

}  // namespace qiro
