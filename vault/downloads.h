#pragma once
// Files the user asked for (encrypted backups, the safety copy before a restore, plaintext
// exports) are written to the download folder, created 0600 and never over an existing file:
// "name.ext" is tried, then "name (1).ext", "name (2).ext", …
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qiro {

inline constexpr const char* kDownloadFailed = "Could not write the file to your download folder";

struct Download {
  std::filesystem::path path;  // where the file was written
  std::string name;            // its file name (the suggested one, or with " (n)")
};

// Writes `bytes` to a new file in `dir` (created 0700 if missing). `suggestedName` must be a
// plain file name (no folder part, not "." or ".."). Throws UserError(kDownloadFailed) when
// it cannot be written; a partial file is removed.
[[nodiscard]] Download writeDownload(const std::filesystem::path& dir,
                                     std::string_view suggestedName, std::string_view bytes);

// Writes `bytes` to the new file `path` (0600, fsync'd; a symbolic link is not followed).
// Returns false, writing nothing, when something already has that name; throws
// std::system_error when it cannot be written (a partial file is removed).
[[nodiscard]] bool writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// "YYYY-MM-DD", the date in UTC.
[[nodiscard]] std::string utcDate(std::chrono::system_clock::time_point now);
// "qiro-auth-YYYY-MM-DD.norvo", the date in UTC.
[[nodiscard]] std::string backupFileName(std::chrono::system_clock::time_point now);
// "qiro-auth-before-restore-<ms since 1970 UTC>.norvo".
[[nodiscard]] std::string safetyCopyFileName(std::chrono::system_clock::time_point now);

}  // namespace qiro
