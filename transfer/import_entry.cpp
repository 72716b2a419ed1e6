#include "transfer/import_entry.h"

#include <cmath>
#include <cstdio>

#include "otp/base32.h"
#include "vault/entry_link.h"

namespace qiro {

Entry entryFromCodeValue(std::string_view value) {
  if (value.starts_with("otpauth://") || value.starts_with("steam://")) {
    return entryFromLink(value);
  }
  PartialEntry partial;
  partial.secret = canonicalSecret(value);
  return makeEntry(partial);
}

Entry completeImported(Entry entry, const ImportedNames& names) {
  if (entry.issuer.empty()) entry.issuer = names.issuer;
  if (entry.account.empty()) entry.account = names.account;
  entry.favorite = names.favorite;
  entry.note = names.note;
  validateEntry(entry);
  return entry;
}

std::string formatWhole(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, std::fabs(value) < 1e21 ? "%.0f" : "%g", value);
  return buffer;
}

}  // namespace qiro
