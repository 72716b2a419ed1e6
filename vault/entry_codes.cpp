#include "vault/entry_codes.h"

#include "base/user_error.h"
#include "otp/base32.h"
#include "otp/codes.h"

namespace qiro {

std::string entryCode(const Entry& entry, double seconds) {
  return otpCode(codeParams(entry), decodeBase32Key(entry.secret), seconds);
}

std::string entryCode(const Entry& entry) { return entryCode(entry, unixNow()); }

std::vector<CheckResult<std::string>> entryCodes(std::span<const Entry> entries, double seconds) {
  CodeBatch batch;
  std::vector<CheckResult<std::string>> codes;
  codes.reserve(entries.size());
  for (const Entry& entry : entries) {
    try {
      codes.push_back(CheckResult<std::string>::pass(
          batch.code(codeParams(entry), decodeBase32Key(entry.secret), seconds)));
    } catch (const UserError& e) {
      codes.push_back(CheckResult<std::string>::fail(e.what()));
    }
  }
  return codes;
}

std::string nextEntryCode(const Entry& entry, double seconds) {
  return entryCode(entry, nextCodeTime(entry.period, seconds));
}

}  // namespace qiro
