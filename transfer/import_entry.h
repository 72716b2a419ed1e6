#pragma once
// Helpers shared by the export readers (internal to transfer/).
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/document.h"

namespace qiro {

// Wipes the entries read so far when a reader gives up part-way.
class WipeOnFailure {
 public:
  explicit WipeOnFailure(std::vector<Entry>& entries) noexcept : entries_(entries) {}
  ~WipeOnFailure() {
    if (std::uncaught_exceptions() > exceptions_) wipe(entries_);
  }
  WipeOnFailure(const WipeOnFailure&) = delete;
  WipeOnFailure& operator=(const WipeOnFailure&) = delete;

 private:
  std::vector<Entry>& entries_;
  int exceptions_ = std::uncaught_exceptions();
};

// Names and flags an export keeps beside the code value itself.
struct ImportedNames {
  std::string issuer;   // used when the link gives none
  std::string account;  // used when the link gives none
  bool favorite = false;
  std::string note;  // replaces any issuer-conflict note of the link
};

// An otpauth:// or steam:// link read as entryFromLink reads it, or else a bare setup key of
// a new entry's code fields, with the names and flags above; checked once, as a whole.
// Throws UserError.
[[nodiscard]] Entry importedEntry(std::string_view codeValue, const ImportedNames& names);

// A whole number in decimal, as a script prints it up to 1e21.
[[nodiscard]] std::string formatWhole(double value);

}  // namespace qiro
