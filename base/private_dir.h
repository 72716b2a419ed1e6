#pragma once
// Folders that hold the vault or files the user asked for: created for the user alone.
#include <filesystem>

namespace qiro {

// Creates `dir` and any missing parents with mode 0700; an existing folder is left as it is.
// False when a folder cannot be created.
[[nodiscard]] bool makePrivateDir(const std::filesystem::path& dir) noexcept;

}  // namespace qiro
