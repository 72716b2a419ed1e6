#pragma once
// The fixed user-facing messages about setup keys and otpauth links, by key.
#include <array>
#include <string_view>
#include <utility>

namespace qiro {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> otpMessages{{
    {"notOtp", "This isn\u2019t an otpauth link or a Google Authenticator export."},
    {"alphabet", "The secret uses characters base32 doesn\u2019t have (only A\u2013Z and 2\u20137)."},
    {"short", "The secret is too short (under 80 bits)."},
    {"noSecret", "This link has no secret."},
    {"digits", "Digits must be 5\u201310."},
    {"period", "The period must be 1\u201386400 seconds."},
    {"algorithm", "The algorithm must be SHA1, SHA256 or SHA512."},
    {"md5", "MD5 codes aren\u2019t supported."},
    {"counter", "The counter must be a whole number."},
    {"long", "This link is too long."},
}};

// The text for a key of otpMessages. An unknown key is a programming error: throws
// std::out_of_range.
std::string_view otpMessage(std::string_view key);

}  // namespace qiro
