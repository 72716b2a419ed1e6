#pragma once
// The vault's folder holds the store and, beside it, the web view's profile. WebKit creates
// folders with the default rights, so the host makes this one private before WebKit starts.
#include <filesystem>

namespace qiro::host {

// Makes `dir` (and any missing parent) exist with rights for the user only, and tightens an
// existing folder of the user's that allows more. A symbolic link, a file or another user's
// folder is left as it is. False when `dir` is not (or could not be made) a private folder.
bool makePrivateFolder(const std::filesystem::path& dir);

}  // namespace qiro::host
