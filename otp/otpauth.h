#pragma once
// otpauth:// setup links (read and written) and steam:// links (read).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/check_result.h"
#include "vault/document.h"

namespace qiro {

struct CodeParams {
  EntryAlgorithm algorithm = EntryAlgorithm::Sha1;
  int digits = 6;
  int period = 30;
};

// Checks a link's algorithm, digits and period values (nullopt = parameter absent).
// Failures: the md5, algorithm, digits or period message.
CheckResult<CodeParams> checkCodeParams(std::optional<std::string_view> algorithm,
                                        std::optional<std::string_view> digits,
                                        std::optional<std::string_view> period);

// A number as a link parameter writes it: surrounding white space ignored; a decimal with
// optional sign, fraction and exponent, or 0x / 0o / 0b whole numbers; empty text is 0.
// nullopt when the text is not a number. Infinity reads as ±infinity.
std::optional<double> readLinkNumber(std::string_view text);

// Reads an otpauth link. Payload: a partial entry with exactly issuer, account, secret
// (normalised, not yet canonical), type (totp or hotp), algorithm, digits, period, counter
// (0 for totp) and, only when the label's issuer and the issuer parameter disagree, note.
// Never throws; failures carry a message of otpMessages.
CheckResult<PartialEntry> parseOtpauthLink(std::string_view text);

// An otpauth or steam:// link as a complete entry (fresh id, created = now). Throws
// UserError with the link's message, or makeEntry's validation failure.
[[nodiscard]] Entry entryFromLink(std::string_view text,
                                  std::chrono::system_clock::time_point now =
                                      std::chrono::system_clock::now());

// The entry as an otpauth link (issuer, account, secret, type, algorithm, digits, period,
// counter for hotp, encoder=steam for steam). Throws UserError when the issuer or account
// is not valid UTF-8 (e.g. carries a lone surrogate) and so cannot be written into a link.
[[nodiscard]] std::string buildOtpauthLink(const Entry& entry);

}  // namespace qiro
