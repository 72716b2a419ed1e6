#pragma once
// Names come from imported files: printed as they are, an escape sequence in one could
// rewrite the terminal's screen or title. Plain output shows every control character
// (C0, DEL, C1) as U+FFFD; JSON output escapes them itself.
#include <string>
#include <string_view>

namespace qiro::cli {

// `keepLineBreaks`: messages of several lines keep their line feeds.
[[nodiscard]] std::string shown(std::string_view utf8, bool keepLineBreaks = false);

}  // namespace qiro::cli
