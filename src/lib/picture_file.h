#pragma once
// A picture file that the desktop portal wrote for one request: read into memory and removed,
// so that no copy of the screen stays on disk.
#include <chrono>
#include <filesystem>

#include "base/secure.h"

namespace qiro::host {

// The first kMaxImageFileBytes + 1 bytes of the file (enough for the reader to tell a file
// that is too large), then the file removed if it was last written at `asked` or later (a
// file older than the request is someone's own, and stays). Only a regular file is read and
// removed; a link is neither followed nor removed. Fails with std::runtime_error when the
// file cannot be read.
[[nodiscard]] SecureBytes takePictureFile(const std::filesystem::path& path,
                                          std::chrono::system_clock::time_point asked);

}  // namespace qiro::host
