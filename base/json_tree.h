#pragma once
// A JSON text as nlohmann's tree, built by nlohmann's own tree builder from the text
// reader's handler calls (base/json_sax.h): the tree that nlohmann::json::parse builds for the
// same text, several times faster, for texts nested at most 64 levels (a command of the
// page with 10000 account ids in a third of the time nlohmann's own parser takes).
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qiro {

// None when the text is not JSON or nests deeper than kMaxJsonDepth; whatever was built
// of it is then wiped.
[[nodiscard]] std::optional<nlohmann::json> readJsonTree(std::string_view text);

}  // namespace qiro
