#pragma once
// Entries made from setup links, and written back out as links.
#include <chrono>
#include <string>
#include <string_view>

#include "otp/otpauth.h"
#include "vault/document.h"

namespace qiro {

// The link's fields as a partial entry: exactly issuer, account, secret, type, algorithm,
// digits, period, counter and, when the link has one, note.
[[nodiscard]] PartialEntry partialEntry(OtpLink link);

// An otpauth or steam:// link as a complete entry (fresh id, created = now). Throws
// UserError with the link's message, or makeEntry's validation failure.
[[nodiscard]] Entry entryFromLink(std::string_view text, std::chrono::system_clock::time_point now =
                                                             std::chrono::system_clock::now());

// The entry as an otpauth link: its names, secret and code parameters; nothing else.
// Throws UserError as writeOtpauthLink.
[[nodiscard]] std::string buildOtpauthLink(const Entry& entry);

}  // namespace qiro
