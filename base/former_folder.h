#pragma once
// A folder named after an earlier application id, taken over by the current id.
#include <filesystem>
#include <string_view>

namespace qiro {

// Renames <parent>/<former> to <parent>/<current> in one step when the former is a folder and
// the current does not exist yet; otherwise leaves both alone. Never copies, so a vault is
// never in two places. False when nothing was moved.
bool moveFormerFolder(const std::filesystem::path& parent, std::string_view former,
                      std::string_view current);

}  // namespace qiro
