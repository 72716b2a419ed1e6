#include "base/json_text.h"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale, POSIX only

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/text.h"

namespace qiro {

namespace json_text_detail {

namespace {

std::uint32_t hex4(const char*& p, const char* end) {
  if (end - p < 4) fail();
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(*p++);
    if (digit < 0) fail();
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

void fail(JsonTextError::Fault fault) { throw JsonTextError{fault}; }

const char* afterCharacter(const char* at, const char* end) {
  std::size_t length = 0;
  if (nextCodePoint(std::string_view(at, static_cast<std::size_t>(end - at)), length) < 0) fail();
  return at + length;
}

const char* readEscape(const char* p, const char* end, WipingString& out) {
  if (p == end) fail();
  const char c = *p++;
  switch (c) {
    case '"':
      out += '"';
      return p;
    case '\\':
      out += '\\';
      return p;
    case '/':
      out += '/';
      return p;
    case 'b':
      out += '\b';
      return p;
    case 'f':
      out += '\f';
      return p;
    case 'n':
      out += '\n';
      return p;
    case 'r':
      out += '\r';
      return p;
    case 't':
      out += '\t';
      return p;
    case 'u':
      break;
    default:
      fail();
  }
  std::uint32_t cp = hex4(p, end);
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail();
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') fail();
    p += 2;
    const std::uint32_t low = hex4(p, end);
    if (low < 0xDC00 || low > 0xDFFF) fail();
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  appendUtf8(out, static_cast<char32_t>(cp));
  return p;
}

}  // namespace json_text_detail

// The few texts out of a double's easy range (below its smallest or above its largest) take
// the C library's reading in the "C" locale.
double jsonNumberValue(std::string_view text, bool integer) {
  double value = 0;
  const char* start = text.data();
  const char* end = start + text.size();
  const auto [at, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) {
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string copy(start, end);
    value = ::strtod_l(copy.c_str(), nullptr, cLocale);
  } else if (error != std::errc() || at != end) {
    json_text_detail::fail();
  }
  if (!std::isfinite(value)) json_text_detail::fail();
  // An integer is read as an integer first: "-0" is 0.
  if (integer && value == 0) value = 0;
  return value;
}

}  // namespace qiro
