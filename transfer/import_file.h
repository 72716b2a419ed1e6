#pragma once
// An export file chosen for import, read as the import view reads one.
#include <filesystem>

#include "base/secure.h"

namespace qiro {

namespace import_messages {
inline constexpr const char* kNotRegularFile = "Import is not a regular file";
}  // namespace import_messages

// A regular file of at most 5242880 bytes, decoded as UTF-8 (each invalid sequence becomes
// U+FFFD), for parseImport; a binary encrypted export's bytes as they stand. Throws
// UserError("Import exceeds 5 MB"), UserError("Import is not a regular file"), or FileReadError for
// a file that cannot be opened or read.
[[nodiscard]] WipingString readImportFile(const std::filesystem::path& file);

}  // namespace qiro
