#pragma once
// Which entries the list shows and in what order, for callers outside the page (the page's
// own copy is ui/src/list/filter.ts, which these follow rule for rule).
#include <string_view>
#include <vector>

#include "vault/document.h"

namespace qiro {

namespace list_messages {
inline constexpr const char* kNoMatch = "No matching accounts.";
}  // namespace list_messages

// The query, lower-cased, is a substring of the lower-cased alias, issuer, account and tags
// joined with single spaces. Plain default lower-casing: no accent folding, no trimming, no
// word splitting; the note is not searched; an empty query matches every entry.
[[nodiscard]] bool matchesQuery(const Entry& entry, std::string_view query);

// The entries in the order of `sort`, stable: issuer then account (the user's locale
// collation at its default strength), account, lastUsed descending, used descending, or
// order ascending. Pointers into `entries`.
[[nodiscard]] std::vector<const Entry*> sortedEntries(const std::vector<Entry>& entries,
                                                      SortOrder sort);
// The same for some of them.
[[nodiscard]] std::vector<const Entry*> sortedEntries(std::vector<const Entry*> sorted,
                                                      SortOrder sort);

}  // namespace qiro
