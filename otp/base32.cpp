#include "otp/base32.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "otp/messages.h"
#include "otp/user_error.h"

namespace qiro {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int base32Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

// Reads one strict UTF-8 sequence at `pos`. Returns the code point and advances `pos`, or
// returns -1 and advances by one byte when the bytes there are not valid UTF-8.
std::int32_t nextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  if (pos + len > s.size()) {
    ++pos;
    return -1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0u) != 0x80u) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += len;
  return static_cast<std::int32_t>(cp);
}

}  // namespace

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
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

bool isStrictUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (nextCodePoint(bytes, pos) < 0) return false;
  }
  return true;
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
  if (utf8.size() > 0x7FFFFFFFu) throw std::length_error("text too long to upper-case");
  // Full case mapping in the root locale: the sharp s becomes "SS", the long s "S".
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  u.toUpper(icu::Locale::getRoot());
  u.toUTF8String(upper);
  return upper;
}

CheckResult<std::string> checkSecret(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  bool invalid = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const std::int32_t cp = nextCodePoint(text, pos);
    if (cp < 0) {
      invalid = true;
      kept.push_back(text[at]);  // counts as "something left", then fails the alphabet
      continue;
    }
    if (cp == '=' || isUnicodeSpace(static_cast<char32_t>(cp))) continue;
    kept.append(text.substr(at, pos - at));
  }
  if (kept.empty()) return CheckResult<std::string>::fail(std::string(otpMessage("noSecret")));
  if (invalid) return CheckResult<std::string>::fail(std::string(otpMessage("alphabet")));

  const std::string upper = upperCaseFull(kept);
  for (char c : upper) {
    if (base32Value(c) < 0) {
      return CheckResult<std::string>::fail(std::string(otpMessage("alphabet")));
    }
  }
  if (upper.size() < 16) return CheckResult<std::string>::fail(std::string(otpMessage("short")));
  return CheckResult<std::string>::pass(upper);
}

std::vector<std::uint8_t> decodeBase32(std::string_view normalised) {
  std::vector<std::uint8_t> out;
  out.reserve(normalised.size() * 5 / 8);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : normalised) {
    const int v = base32Value(c);
    if (v < 0) throw std::invalid_argument("decodeBase32: character outside the alphabet");
    acc = ((acc << 5) | static_cast<std::uint32_t>(v)) & 0xFFFFu;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFFu));
    }
  }
  return out;
}

std::string encodeBase32(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size * 8 + 4) / 5);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    acc = ((acc << 8) | data[i]) & 0xFFFFu;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kAlphabet[(acc >> bits) & 31u]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (5 - bits)) & 31u]);
  return out;
}

std::string canonicalSecret(std::string_view text) {
  auto checked = checkSecret(text);
  if (!checked.ok) throw UserError(checked.why);
  return encodeBase32(decodeBase32(checked.payload));
}

bool isCanonicalSecret(std::string_view text) {
  const auto checked = checkSecret(text);
  if (!checked.ok) return false;
  return text == encodeBase32(decodeBase32(checked.payload));
}

}  // namespace qiro
