#pragma once
// The import preview and outcome as text, for callers that show them as lines (the page
// draws the same texts in ui/src/import/).
#include <string>

#include "transfer/import.h"

namespace qiro {

namespace import_messages {
inline constexpr const char* kCouldNotImport = "Could not import";
inline constexpr const char* kImported = "Accounts imported on this device";
}  // namespace import_messages

// "{n} accounts ready · {m} duplicates skipped" (plural for 0 and 1 too).
[[nodiscard]] std::string previewSummary(const ImportPreview& preview);

// "{issuer, or "Account" when empty} {account} · {TOTP|HOTP|STEAM}".
[[nodiscard]] std::string previewLine(const ImportPreviewLine& line);

}  // namespace qiro
