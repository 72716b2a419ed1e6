#pragma once
// otpauth:// setup links (read and written) and steam:// links (read), as plain link fields.
#include <optional>
#include <string>
#include <string_view>

#include "base/check_result.h"
#include "otp/code_params.h"

namespace qiro {

// What a setup link carries.
struct OtpLink {
  std::string issuer;
  std::string account;
  std::string secret;  // read: normalised, not yet canonical
  CodeParams code;     // read from an otpauth link: type totp or hotp, counter 0 for totp
  // Read only, and only when the label's issuer and the issuer parameter disagree.
  std::optional<std::string> note;
  // Read only: the exact `encoder` parameter.
  std::optional<std::string> encoder;

  bool operator==(const OtpLink&) const = default;
};

// Checks a link's algorithm, digits and period values (nullopt = parameter absent); the
// payload's type and counter keep their defaults. Failures: the md5, algorithm, digits or
// period message.
CheckResult<CodeParams> checkCodeParams(std::optional<std::string_view> algorithm,
                                        std::optional<std::string_view> digits,
                                        std::optional<std::string_view> period);

// A number as a link parameter writes it: surrounding white space ignored; a decimal with
// optional sign, fraction and exponent, or 0x / 0o / 0b whole numbers; empty text is 0.
// nullopt when the text is not a number. Infinity reads as ±infinity.
std::optional<double> readLinkNumber(std::string_view raw);

// Reads an otpauth link. Never throws; failures carry one of otp_messages.
CheckResult<OtpLink> parseOtpauthLink(std::string_view text);

// An otpauth or steam:// link, trimmed first: `encoder=steam` makes a steam setup, and a
// steam:// link's key is made canonical. Throws UserError with the link's message.
[[nodiscard]] OtpLink readSetupLink(std::string_view text);

// The link's fields as an otpauth link (issuer, account, secret, type, algorithm, digits,
// period, counter for hotp, encoder=steam for steam). Throws UserError when the issuer or
// account is not valid UTF-8 (e.g. carries a lone surrogate) and so cannot be written into
// a link.
[[nodiscard]] std::string writeOtpauthLink(const OtpLink& fields);

}  // namespace qiro
