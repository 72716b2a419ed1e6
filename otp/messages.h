#pragma once
// The user-facing messages about setup keys, otpauth links and codes.
#include <string>
#include <string_view>

namespace qiro {

namespace otp_messages {
inline constexpr const char* kNotOtp =
    "This isn\u2019t an otpauth link or a Google Authenticator export.";
inline constexpr const char* kAlphabet =
    "The secret uses characters base32 doesn\u2019t have (only A\u2013Z and 2\u20137).";
inline constexpr const char* kShortSecret = "The secret is too short (under 80 bits).";
inline constexpr const char* kNoSecret = "This link has no secret.";
inline constexpr const char* kDigits = "Digits must be 5\u201310.";
inline constexpr const char* kPeriod = "The period must be 1\u201386400 seconds.";
inline constexpr const char* kAlgorithm = "The algorithm must be SHA1, SHA256 or SHA512.";
inline constexpr const char* kMd5 = "MD5 codes aren\u2019t supported.";
inline constexpr const char* kCounter = "The counter must be a whole number.";
inline constexpr const char* kLinkTooLong = "This link is too long.";
inline constexpr const char* kUnwritableLabel =
    "This account\u2019s service or name has characters that can\u2019t be written into a "
    "link.";
inline constexpr const char* kInvalidTime = "Invalid device time or counter";

// Said when a link's label and issuer parameter name different services; the parameter wins.
inline std::string issuerMismatch(std::string_view labelIssuer, std::string_view issuer) {
  std::string note = "The label says ";
  note.append(labelIssuer).append(", the issuer says ").append(issuer);
  note.append(": using ").append(issuer).append(".");
  return note;
}
}  // namespace otp_messages

}  // namespace qiro
