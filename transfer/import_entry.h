#pragma once
// Helpers shared by the export readers (internal to transfer/).
#include <optional>
#include <string>
#include <string_view>

#include "vault/document.h"

namespace qiro {

// Names and flags an export keeps beside the code value itself.
struct ImportedNames {
  std::string issuer;   // used when the link gives none
  std::string account;  // used when the link gives none
  bool favorite = false;
  std::string note;     // replaces any issuer-conflict note of the link
};

// An otpauth:// or steam:// link through entryFromLink; anything else is a bare setup key
// made into a totp/SHA1/6-digit/30-second entry. Throws UserError.
[[nodiscard]] Entry entryFromCodeValue(std::string_view value);

// Completes the entry again through makeEntry with the names and flags above.
[[nodiscard]] Entry completeImported(const Entry& entry, const ImportedNames& names);

// A whole number in decimal, as a script prints it up to 1e21.
[[nodiscard]] std::string formatWhole(double value);

}  // namespace qiro
