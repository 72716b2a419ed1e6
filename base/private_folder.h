#pragma once
// Folders that hold the vault or files the user asked for: created for the user alone.
#include <filesystem>

namespace qiro {

enum class ExistingFolder {
  // A folder that already exists is used as it is (the user's own Downloads, possibly a link).
  keep,
  // The vault's folder: WebKit creates its profile there with the default rights first, so an
  // existing folder of the user's that allows more is tightened; a symbolic link, a file or
  // another user's folder is refused.
  tighten,
};

// Makes `dir` and any missing parent exist with rights for the user only. False when `dir` is
// not (or could not be made) such a folder.
[[nodiscard]] bool makePrivateFolder(const std::filesystem::path& dir,
                                     ExistingFolder existing = ExistingFolder::keep);

}  // namespace qiro
