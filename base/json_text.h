#pragma once
// The core's one JSON reader: text read as it goes and handed to an event sink, so that no
// tree has to be built (the vault document, other apps' exports) or, where a tree is wanted
// at an edge, so that it is built several times faster than nlohmann's parser builds it
// (base/json_input.h). It accepts exactly the texts nlohmann's strict parser accepts (UTF-8
// checked inside strings, one leading byte-order mark skipped, a NUL byte after the value
// taken for the end of the text). Nesting is bounded while reading: the 65th open bracket
// stops it, so nothing built from the events recurses on a depth the sender chose, and a
// text of brackets fills no memory; so is the length of one top-level list (the vault's
// "entries"), whose item past the bound stops it before it is handed on.
//
// The sink has beginObject(), endObject(), beginArray(), endArray(), key(text), text(text),
// number(text, integer), boolean(value) and null(); each text is valid only during its call.
// A text with an escape is decoded into a buffer that is wiped as it grows and at the end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/secure.h"

namespace qiro {

// The exports, backups and documents we read nest four or five levels at most.
inline constexpr std::size_t kMaxJsonDepth = 64;

// A list member of the top-level object whose length is bounded as it is read (the vault's
// "entries"): the item past `maxItems` stops the reading, before it is handed on.
struct JsonListBound {
  std::string_view member;
  std::size_t maxItems = 0;
};

struct JsonTextError {
  enum class Fault { Syntax, TooDeep, TooLong } fault;
  // Where the reading stopped, counted from 1 (past the end: the text's length + 1).
  std::size_t byte = 0;
};

// A number's value as a script holds it: the text as the reader passed it to a sink, with
// whether it was written as an integer ("-0" is then 0). Throws JsonTextError when the text
// is out of a double's range.
double jsonNumberValue(std::string_view text, bool integer);

namespace json_text_detail {

[[noreturn]] void fail(JsonTextError::Fault fault = JsonTextError::Fault::Syntax);

// Bytes that stand for themselves inside a string: no quote, backslash, control character
// or start of a multi-byte character.
inline constexpr auto kPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}();

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Past one well-formed UTF-8 character (RFC 3629) at `at`; fails on anything else.
const char* afterCharacter(const char* at, const char* end);

// Decodes the escape after a backslash at `p` into `out`; returns the position past it.
const char* readEscape(const char* p, const char* end, WipingString& out);

template <class Events>
class Reader {
 public:
  Reader(std::string_view text, Events& events, const JsonListBound* list)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        events_(events),
        list_(list) {}

  void read() {
    try {
      readValues();
    } catch (JsonTextError& error) {
      if (error.byte == 0) error.byte = static_cast<std::size_t>(p_ - begin_) + 1;
      throw;
    }
  }

 private:
  void readValues() {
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
      if (++depth_ > kMaxJsonDepth) fail(JsonTextError::Fault::TooDeep);
      ++p_;
      object_[depth_] = c == '{';
      if (c == '{') {
        events_.beginObject();
      } else {
        if (depth_ == 2) inList_ = boundedKey_;
        events_.beginArray();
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
      events_.text(text);
    } else if (c == 't') {
      literal("true");
      events_.boolean(true);
    } else if (c == 'f') {
      literal("false");
      events_.boolean(false);
    } else if (c == 'n') {
      literal("null");
      events_.null();
    } else if (c == '-' || isDigit(c)) {
      const char* start = p_;
      const bool integer = readNumber();
      item();
      events_.number(std::string_view(start, static_cast<std::size_t>(p_ - start)), integer);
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
      events_.endObject();
    } else {
      if (depth_ == 2) inList_ = false;
      events_.endArray();
    }
    --depth_;
  }

  void readKey() {
    skipSpace();
    if (p_ == end_ || *p_ != '"') fail();
    const std::string_view name = readString();
    if (depth_ == 1 && list_ != nullptr) boundedKey_ = name == list_->member;
    events_.key(name);
    skipSpace();
    if (p_ == end_ || *p_ != ':') fail();
    ++p_;
  }

  // Counts a value that starts directly inside the bounded list.
  void item() {
    if (inList_ && depth_ == 2 && ++items_ > list_->maxItems) fail(JsonTextError::Fault::TooLong);
  }

  void literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      fail();
    }
    p_ += word.size();
    item();
  }

  // Past a number's text; true when it has no fraction and no exponent.
  bool readNumber() {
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
    return integer;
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
      p_ = afterCharacter(p_, end_);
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
        p_ = readEscape(p_ + 1, end_, scratch_);
      } else if (c < 0x20) {
        fail();
      } else {
        const char* next = afterCharacter(p_, end_);
        scratch_.append(p_, next);
        p_ = next;
      }
    }
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  Events& events_;
  const JsonListBound* list_;
  std::array<bool, kMaxJsonDepth + 1> object_{};
  std::size_t depth_ = 0;
  bool boundedKey_ = false;
  bool inList_ = false;
  std::size_t items_ = 0;
  WipingString scratch_;
};

}  // namespace json_text_detail

// Throws JsonTextError at the first fault; whatever the sink was given is then void. What
// the sink throws stops the reading and is thrown on.
template <class Events>
void readJsonText(std::string_view text, Events& events, const JsonListBound* list = nullptr) {
  json_text_detail::Reader<Events>(text, events, list).read();
}

}  // namespace qiro
