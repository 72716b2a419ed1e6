#pragma once
// CSV exports in Bitwarden's table shape: the dialect (RFC 4180 with fixed choices for
// line breaks, quotes and blank lines) and the mapping of its columns onto entries.
#include <string>
#include <string_view>
#include <vector>

#include "vault/document.h"

namespace qiro {

using CsvRecord = std::vector<std::string>;

// At most this many records (the header included) are read.
inline constexpr std::size_t kMaxCsvRecords = 10001;

// Records of fields, in order. Records end at LF, CR LF or a lone CR; quoted fields keep
// commas, line breaks and doubled quotes; records whose fields are all empty are dropped.
// Throws UserError: "Invalid CSV quoting", "Unexpected text after CSV quote",
// "Unclosed CSV quote", "Too many imported accounts".
[[nodiscard]] std::vector<CsvRecord> parseCsv(std::string_view text);

// A table whose header has a "login_totp" column (links, steam:// links or bare secrets),
// with "name", "login_username", "favorite" ("1" bookmarks) and "notes" when present.
// Records with an empty login_totp are skipped. Throws UserError: parseCsv's messages,
// "Use otpauth links or a supported JSON/CSV export" (no login_totp column),
// "No authenticator accounts found", and those of the link reader and makeEntry.
[[nodiscard]] std::vector<Entry> readCsvExport(std::string_view text);

}  // namespace qiro
