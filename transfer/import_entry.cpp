#include "transfer/import_entry.h"

#include <cmath>
#include <cstdio>

#include "otp/base32.h"
#include "otp/otpauth.h"

namespace qiro {

Entry entryFromCodeValue(std::string_view value) {
  if (value.starts_with("otpauth://") || value.starts_with("steam://")) {
    return entryFromLink(value);
  }
  PartialEntry partial;
  partial.secret = canonicalSecret(value);
  return makeEntry(partial);
}

Entry completeImported(const Entry& entry, const ImportedNames& names) {
  nlohmann::json partial = toJson(entry);
  partial["issuer"] = entry.issuer.empty() ? names.issuer : entry.issuer;
  partial["account"] = entry.account.empty() ? names.account : entry.account;
  partial["favorite"] = names.favorite;
  partial["note"] = names.note;
  return makeEntry(partial);
}

std::string formatWhole(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, std::fabs(value) < 1e21 ? "%.0f" : "%g", value);
  return buffer;
}

}  // namespace qiro
