#pragma once
// What a change of the vault sends back to the page: the entries it touched and the view's
// new revision, not the whole view. The page applies it to the view it holds
// (ui/src/session/viewChange.ts); a revision it did not expect makes it ask for the whole view.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "vault/document.h"

namespace qiro::host {

// {"revision", "entries": [each added or changed entry without its secret, in document
// order], "removed": [ids], "ids"?: [every id in document order], "prefs"?: {…}}.
// `ids` is there only when the document's order is not the previous one with the removed
// left out and the added appended; `prefs` only when they changed.
[[nodiscard]] nlohmann::json viewChange(const VaultDocument& before, const VaultDocument& after,
                                        std::uint64_t revision);

// The whole view ({"version", "entries", "prefs", "revision"}, see vaultView) under its
// revision, appended to `out` as JSON text. Written directly, not as a tree: at 10000
// accounts building and dumping the tree took most of an unlock's bridge time.
void appendRevisedView(const VaultDocument& document, std::uint64_t revision, std::string& out);

}  // namespace qiro::host
