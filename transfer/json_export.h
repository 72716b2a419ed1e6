#pragma once
// JSON exports of other authenticators: Bitwarden, Aegis, 2FAS, LastPass and plain lists of
// account records (Raivo, Ente), recognised by their shape. Encrypted exports are refused.
#include <vector>

#include <nlohmann/json.hpp>

#include "vault/document.h"
#include "base/secure_json.h"

namespace qiro {

// At most this many accounts are read from one export.
inline constexpr std::size_t kMaxExportAccounts = 10000;

// Entries in the order of the export's records. Throws UserError:
// "Decrypt this provider export in its original app before importing",
// "Unrecognized export format", "An imported entry has no secret",
// "Unsupported token type: …", "No supported authenticator accounts found",
// "Too many accounts" (as soon as the 10001st account is read), "Imported account N: <field> must be …" for a value of the wrong JSON
// type, and the messages of the link reader, canonicalSecret and makeEntry.
// The WipingJson form is what the import reads: the export's texts are wiped when freed.
[[nodiscard]] std::vector<Entry> readJsonExport(const nlohmann::json& document);
[[nodiscard]] std::vector<Entry> readJsonExport(const WipingJson& document);

}  // namespace qiro
