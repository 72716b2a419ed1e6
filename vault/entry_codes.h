#pragma once
// The one-time codes of entries.
#include <span>
#include <string>
#include <vector>

#include "base/check_result.h"
#include "vault/document.h"

namespace qiro {

// The code of an entry at Unix time `seconds` (fractions allowed; whole seconds and their
// fractions give the same code). The one failure is qiro::UserError("Invalid device time
// or counter") for a counter that is not a whole number 0 to 2^53 − 1: a clock before
// 1970, NaN, a time too large to count steps.
[[nodiscard]] std::string entryCode(const Entry& entry, double seconds);
[[nodiscard]] std::string entryCode(const Entry& entry);  // now

// The codes of many entries at one time, in order: the fast path for a whole list (one MAC
// context per algorithm and thread, re-keyed per entry). Each result is the code, or the
// entry's "Invalid device time or counter".
[[nodiscard]] std::vector<CheckResult<std::string>> entryCodes(std::span<const Entry> entries,
                                                               double seconds);

// The code of the following time step of a totp or steam entry.
[[nodiscard]] std::string nextEntryCode(const Entry& entry, double seconds);

}  // namespace qiro
