#include "vault/json_text.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "base/secure.h"
#include "base/text.h"

namespace qiro {
namespace {

using Fault = JsonTextError::Fault;

[[noreturn]] void fail(Fault fault = Fault::Syntax) { throw JsonTextError{fault}; }

// Bytes that stand for themselves inside a string: no quote, backslash, control character
// or start of a multi-byte character.
constexpr auto kPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number's value as a script holds it. The few texts out of a double's easy range (below
// its smallest or above its largest) take the C library's reading in the "C" locale.
double numberValue(const char* start, const char* end, bool integer) {
  double value = 0;
  const auto [at, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) {
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string copy(start, end);
    value = ::strtod_l(copy.c_str(), nullptr, cLocale);
  } else if (error != std::errc() || at != end) {
    fail();
  }
  if (!std::isfinite(value)) fail();
  // An integer is read as an integer first: "-0" is 0.
  if (integer && value == 0) value = 0;
  return value;
}

class TextReader {
 public:
  TextReader(std::string_view text, DocumentBuilder& builder, const JsonListBound& list)
      : p_(text.data()), end_(text.data() + text.size()), builder_(builder), list_(list) {}

  void read() {
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
          static_cast<unsigned char>(p_[2]) != 0xBF) {
        fail();
      }
      p_ += 3;
    }
    for (;;) {
      if (openValue()) continue;
      if (!nextValue()) return;
    }
  }

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Reads one value; true when it opened a container whose first value comes next.
  bool openValue() {
    skipSpace();
    if (p_ == end_) fail();
    const char c = *p_;
    if (c == '{' || c == '[') {
      item();
      if (++depth_ > kMaxJsonDepth) fail(Fault::TooDeep);
      ++p_;
      object_[depth_] = c == '{';
      if (c == '{') {
        builder_.beginObject();
      } else {
        if (depth_ == 2) inList_ = boundedKey_;
        builder_.beginArray();
      }
      skipSpace();
      if (p_ != end_ && *p_ == (c == '{' ? '}' : ']')) {
        ++p_;
        close();
        return false;
      }
      if (c == '{') readKey();
      return true;
    }
    if (c == '"') {
      const std::string_view text = readString();
      item();
      builder_.text(text);
    } else if (c == 't') {
      literal("true");
      builder_.boolean(true);
    } else if (c == 'f') {
      literal("false");
      builder_.boolean(false);
    } else if (c == 'n') {
      literal("null");
      builder_.null();
    } else if (c == '-' || isDigit(c)) {
      const double value = readNumber();
      item();
      builder_.number(value);
    } else {
      fail();
    }
    return false;
  }

  // After a complete value: closes what ends here; true when another value follows.
  bool nextValue() {
    for (;;) {
      skipSpace();
      if (depth_ == 0) {
        // The strict parser takes a NUL byte for the end of the text, and ignores the rest.
        if (p_ != end_ && *p_ != '\0') fail();
        return false;
      }
      if (p_ == end_) fail();
      const char c = *p_++;
      if (c == ',') {
        if (object_[depth_]) readKey();
        return true;
      }
      if (c != (object_[depth_] ? '}' : ']')) fail();
      close();
    }
  }

  void close() {
    if (object_[depth_]) {
      builder_.endObject();
    } else {
      if (depth_ == 2) inList_ = false;
      builder_.endArray();
    }
    --depth_;
  }

  void readKey() {
    skipSpace();
    if (p_ == end_ || *p_ != '"') fail();
    const std::string_view name = readString();
    if (depth_ == 1) boundedKey_ = name == list_.member;
    builder_.key(name);
    skipSpace();
    if (p_ == end_ || *p_ != ':') fail();
    ++p_;
  }

  // Counts a value that starts directly inside the bounded list.
  void item() {
    if (inList_ && depth_ == 2 && ++items_ > list_.maxItems) fail(Fault::TooLong);
  }

  void literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      fail();
    }
    p_ += word.size();
    item();
  }

  double readNumber() {
    const char* start = p_;
    bool integer = true;
    if (*p_ == '-') ++p_;
    if (p_ == end_) fail();
    if (*p_ == '0') {
      ++p_;
    } else if (isDigit(*p_)) {
      while (p_ != end_ && isDigit(*p_)) ++p_;
    } else {
      fail();
    }
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) fail();
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) fail();
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    return numberValue(start, p_, integer);
  }

  // The text of a string, at its opening quote: a view of the input when it has no escape,
  // else the decoded text in a wiping buffer (valid until the next string).
  std::string_view readString() {
    ++p_;
    const char* start = p_;
    for (;;) {
      while (p_ != end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
      if (p_ == end_) fail();
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') return {start, static_cast<std::size_t>(p_++ - start)};
      if (c == '\\') break;
      if (c < 0x20) fail();
      p_ = afterCharacter(p_);
    }
    scratch_.assign(start, p_);
    for (;;) {
      const char* run = p_;
      while (p_ != end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
      scratch_.append(run, p_);
      if (p_ == end_) fail();
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return {scratch_.data(), scratch_.size()};
      }
      if (c == '\\') {
        ++p_;
        escape();
      } else if (c < 0x20) {
        fail();
      } else {
        const char* next = afterCharacter(p_);
        scratch_.append(p_, next);
        p_ = next;
      }
    }
  }

  void escape() {
    if (p_ == end_) fail();
    const char c = *p_++;
    switch (c) {
      case '"': scratch_ += '"'; return;
      case '\\': scratch_ += '\\'; return;
      case '/': scratch_ += '/'; return;
      case 'b': scratch_ += '\b'; return;
      case 'f': scratch_ += '\f'; return;
      case 'n': scratch_ += '\n'; return;
      case 'r': scratch_ += '\r'; return;
      case 't': scratch_ += '\t'; return;
      case 'u': break;
      default: fail();
    }
    std::uint32_t cp = hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail();
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail();
      p_ += 2;
      const std::uint32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail();
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(scratch_, static_cast<char32_t>(cp));
  }

  std::uint32_t hex4() {
    if (end_ - p_ < 4) fail();
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(*p_++);
      if (digit < 0) fail();
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  // Past one well-formed UTF-8 character (RFC 3629), at its lead byte.
  const char* afterCharacter(const char* at) const {
    std::size_t length = 0;
    if (nextCodePoint(std::string_view(at, static_cast<std::size_t>(end_ - at)), length) < 0) fail();
    return at + length;
  }

  const char* p_;
  const char* end_;
  DocumentBuilder& builder_;
  const JsonListBound& list_;
  std::array<bool, kMaxJsonDepth + 1> object_{};
  std::size_t depth_ = 0;
  bool boundedKey_ = false;
  bool inList_ = false;
  std::size_t items_ = 0;
  WipingString scratch_;
};

}  // namespace

void readJsonText(std::string_view text, DocumentBuilder& builder, const JsonListBound& list) {
  TextReader(text, builder, list).read();
}

}  // namespace qiro
