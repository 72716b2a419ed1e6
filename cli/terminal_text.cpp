#include "cli/terminal_text.h"

#include "base/text.h"

namespace qiro::cli {

std::string shown(std::string_view utf8, bool keepLineBreaks) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const std::int32_t cp = nextCodePoint(utf8, pos);
    // Below 0x20 includes the negative mark of a malformed sequence.
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    if (!control || (keepLineBreaks && cp == '\n')) {
      out.append(utf8.substr(start, pos - start));
    } else {
      appendUtf8(out, U'\uFFFD');
    }
  }
  return out;
}

}  // namespace qiro::cli
