#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace qiro {

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Decodes one UTF-8 sequence at text[pos]. Returns its length, or 0 with `bad` set to the
// length of the maximal invalid subpart (at least 1).
std::size_t utf8Step(std::string_view text, std::size_t pos, std::size_t& bad) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= text.size()) {
      bad = i;
      return 0;
    }
    const unsigned char b = byte(pos + i);
    const unsigned char low = i == 1 ? lo : 0x80;
    const unsigned char high = i == 1 ? hi : 0xBF;
    if (b < low || b > high) {
      bad = i;
      return 0;
    }
  }
  return need + 1;
}

template <class String>
void appendCodePoint(String& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

template <class String>
void appendValid(String& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8Step(bytes, i, bad);
    if (n == 0) {
      appendCodePoint(out, 0xFFFD);
      i += bad;
    } else {
      out.append(bytes.data() + i, n);
      i += n;
    }
  }
}

// ICU takes lengths as int32_t.
icu::UnicodeString toIcu(std::string_view utf8) {
  if (utf8.size() > 0x7FFFFFFFu) throw std::length_error("text too long to change case");
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

}  // namespace

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trimUnicodeSpace(std::string_view utf8) {
  std::size_t start = 0;
  std::size_t pos = 0;
  // Leading: advance while whole code points are white space.
  while (pos < utf8.size()) {
    std::size_t next = pos;
    const std::int32_t cp = nextCodePoint(utf8, next);
    if (cp < 0 || !isUnicodeSpace(static_cast<char32_t>(cp))) break;
    pos = next;
  }
  start = pos;
  // Trailing: remember the end of the last code point that is not white space.
  std::size_t end = start;
  while (pos < utf8.size()) {
    const std::int32_t cp = nextCodePoint(utf8, pos);
    if (cp < 0 || !isUnicodeSpace(static_cast<char32_t>(cp))) end = pos;
  }
  return std::string(utf8.substr(start, end - start));
}

std::int32_t nextCodePoint(std::string_view utf8, std::size_t& pos) {
  std::size_t bad = 0;
  const std::size_t n = utf8Step(utf8, pos, bad);
  if (n == 0) {
    ++pos;
    return -1;
  }
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[pos + i]));
  };
  std::uint32_t cp = n == 1 ? byte(0) : byte(0) & (0x7Fu >> n);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (byte(i) & 0x3Fu);
  pos += n;
  return static_cast<std::int32_t>(cp);
}

bool isStrictUtf8(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8Step(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  appendValid(out, bytes);
  return out;
}

void appendValidUtf8(WipingString& out, std::string_view bytes) { appendValid(out, bytes); }

std::size_t utf16Length(std::string_view utf8) noexcept {
  std::size_t units = 0;
  std::size_t bad = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = utf8Step(utf8, i, bad);
    units += n == 4 ? 2 : 1;
    i += n == 0 ? bad : n;
  }
  return units;
}

void appendUtf8(std::string& out, char32_t cp) { appendCodePoint(out, cp); }
void appendUtf8(WipingString& out, char32_t cp) { appendCodePoint(out, cp); }

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!isStrictUtf8(out)) return std::nullopt;
  return out;
}

std::string upperCaseFull(std::string_view utf8) {
  std::string upper;
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    upper.assign(utf8);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
  }
  // Full case mapping in the root locale: the sharp s becomes "SS", the long s "S".
  toIcu(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  return upper;
}

std::string lowerCaseFull(std::string_view utf8) {
  std::string lower;
  toIcu(utf8).toLower(icu::Locale::getRoot()).toUTF8String(lower);
  return lower;
}

}  // namespace qiro
