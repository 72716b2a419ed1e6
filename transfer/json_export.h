#pragma once
// JSON exports of other authenticators: Bitwarden, Aegis, 2FAS, LastPass, Stratum, FreeOTP+
// and plain lists of account records (Raivo, Ente), recognised by their shape. An encrypted
// export that transfer/import/ can open throws EncryptedExport; any other is refused.
#include <optional>
#include <string_view>
#include <vector>

#include "vault/document.h"

namespace qiro {

// At most this many accounts are read from one export.
inline constexpr std::size_t kMaxExportAccounts = 10000;

// Entries in the order of the export's records, or nothing when `text` is not JSON. The
// records are read one at a time, each freed before the next, in the same pass that finds
// the export's kind (a second one only when the records stand in another list than the first
// that could hold them). Throws UserError:
// "Import is nested too deeply (more than 64 levels)",
// EncryptedExport (Aegis vaults with password slots, Bitwarden password-protected exports,
// Ente Auth encrypted exports),
// "Decrypt this provider export in its original app before importing",
// "Unrecognized export format", "An imported entry has no secret",
// "Unsupported token type: …", "No supported authenticator accounts found",
// "Too many accounts" (nothing is built past the 10000th account), "Imported account N: <field>
// must be …" for a value of the wrong JSON type, and the messages of the link reader,
// canonicalSecret and makeEntry.
[[nodiscard]] std::optional<std::vector<Entry>> readJsonExport(std::string_view text);

}  // namespace qiro
