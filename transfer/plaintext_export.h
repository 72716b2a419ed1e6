#pragma once
// Plaintext exports for moving to another authenticator: setup links, or JSON and CSV in
// the shapes of Bitwarden's exports (which the import pipeline reads back). Every setup
// secret is in the clear; the encrypted backup is the format for safekeeping.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"
#include "vault/document.h"

namespace qiro {

enum class PlaintextFormat { Links, Json, Csv };  // "links", "json", "csv"

[[nodiscard]] std::optional<PlaintextFormat> plaintextFormatFromString(std::string_view id);
[[nodiscard]] std::string_view toString(PlaintextFormat format);

struct PlaintextExport {
  WipingString text;      // the whole file, UTF-8 without a byte-order mark; wiped when freed
  std::string extension;  // "txt", "json" or "csv"
};

// Every entry not in the Trash, in list order. Links: one per line, no final line feed.
// JSON: {"encrypted": false, "items": [...]} with two-space indentation, no final line feed.
// CSV: every field quoted, CR LF between records, none after the last. Throws UserError when
// an entry's names cannot be written into a link.
[[nodiscard]] PlaintextExport plaintextExport(const std::vector<Entry>& entries,
                                              PlaintextFormat format);

}  // namespace qiro
