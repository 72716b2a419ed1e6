#pragma once
// Unicode text helpers shared by every reader of outside text: white space, strict UTF-8,
// UTF-16 lengths, percent escapes and full case mapping.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace qiro {

// Unicode white space: U+0009–000D, U+0020, U+00A0, U+1680, U+2000–200A, U+2028, U+2029,
// U+202F, U+205F, U+3000, U+FEFF.
bool isUnicodeSpace(char32_t c);

// Removes that white space from both ends of UTF-8 text. Bytes that are not valid UTF-8
// are never treated as white space and are kept.
std::string trimUnicodeSpace(std::string_view utf8);

// Reads one strict UTF-8 sequence at `pos`: returns its code point and advances `pos` past
// it, or returns -1 and advances by one byte when the bytes there are not valid UTF-8.
std::int32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence by U+FFFD (the WHATWG decoder's rule: one
// replacement per maximal invalid subpart).
std::string toValidUtf8(std::string_view bytes);

// The same, appended to a string that is wiped when freed (decrypted vault text).
void appendValidUtf8(WipingString& out, std::string_view bytes);

// Length in UTF-16 code units of the text as a script would hold it: each maximal invalid
// subpart counts as one U+FFFD.
std::size_t utf16Length(std::string_view utf8) noexcept;

// The value of one hexadecimal digit (either case), or -1.
int hexValue(char c) noexcept;

// Appends the UTF-8 form of a Unicode scalar value.
void appendUtf8(std::string& out, char32_t cp);
void appendUtf8(WipingString& out, char32_t cp);

// RFC 3986 percent-decoding: every "%" must start two hexadecimal digits; "+" stays a plus
// sign. The result must be strict UTF-8. Nothing on any failure.
std::optional<std::string> percentDecode(std::string_view text);

// Full Unicode upper-casing in the root locale ("ß" → "SS"); invalid UTF-8 becomes U+FFFD.
std::string upperCaseFull(std::string_view utf8);

// Full Unicode lower-casing in the root locale; invalid UTF-8 becomes U+FFFD.
std::string lowerCaseFull(std::string_view utf8);

}  // namespace qiro
