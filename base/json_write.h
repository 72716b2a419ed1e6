#pragma once
// JSON strings written directly, byte for byte as nlohmann's dump() writes them by default:
// UTF-8 kept as it is, control characters as their short forms or \u00XX.
#include <stdexcept>
#include <string_view>

#include "base/text.h"

namespace qiro {

// Appends the quoted, escaped text to `out` (a std::string or a WipingString). Text that is
// not UTF-8 throws std::invalid_argument.
template <class Out>
void appendJsonString(Out& out, std::string_view s) {
  if (!isStrictUtf8(s)) throw std::invalid_argument("text that is not UTF-8 cannot be written");
  out += '"';
  // Runs that need no escape (nearly all of a text) are copied whole.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
      }
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

}  // namespace qiro
