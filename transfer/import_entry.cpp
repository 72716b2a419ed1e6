#include "transfer/import_entry.h"

#include <cmath>
#include <cstdio>

#include "base/secure.h"
#include "otp/base32.h"
#include "vault/entry_link.h"

namespace qiro {

Entry importedEntry(std::string_view codeValue, const ImportedNames& names) {
  PartialEntry partial;
  if (codeValue.starts_with("otpauth://") || codeValue.starts_with("steam://")) {
    partial = partialEntry(readSetupLink(codeValue));
  } else {
    partial.secret = canonicalSecret(codeValue);
  }
  const ScopedWipe wipeSecret(*partial.secret);
  if (partial.issuer.value_or("").empty()) partial.issuer = names.issuer;
  if (partial.account.value_or("").empty()) partial.account = names.account;
  partial.favorite = names.favorite;
  partial.note = names.note;
  return makeEntry(partial);
}

std::string formatWhole(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, std::fabs(value) < 1e21 ? "%.0f" : "%g", value);
  return buffer;
}

}  // namespace qiro
