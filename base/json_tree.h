#pragma once
// A JSON text as nlohmann's tree, built from the text reader's events: the tree that
// nlohmann::json::parse builds for the same text (numbers as unsigned, signed or floating
// values alike, the last of repeated keys kept), several times faster, for texts nested at
// most 64 levels. A command of the page with 10000 account ids is read in a fraction of the
// time nlohmann's own parser takes.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qiro {

// None when the text is not JSON or nests deeper than kMaxJsonDepth; whatever was built
// of it is then wiped.
[[nodiscard]] std::optional<nlohmann::json> readJsonTree(std::string_view text);

}  // namespace qiro
