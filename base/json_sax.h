#pragma once
// nlohmann's sax_parse, read by the core's JSON text reader (base/json_text.h) instead of
// nlohmann's own lexer, which spends most of a parse keeping each token's text: an import of
// a 5 MB export reads its text twice this way. The handler gets the calls nlohmann would make
// for the same text (numbers as unsigned, signed or floating values alike, a floating one
// with its text), except parse_error: a text that is not JSON just returns false. The
// handler sees one level past kMaxJsonDepth, where it is to stop; deeper still, the reader
// stops by itself.
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "base/json_text.h"
#include "base/secure.h"

namespace qiro {

namespace json_sax_detail {

struct Stopped {};  // the handler returned false

template <class J, class Sax>
class SaxEvents {
 public:
  explicit SaxEvents(Sax& sax) : sax_(sax) {}
  SaxEvents(const SaxEvents&) = delete;
  SaxEvents& operator=(const SaxEvents&) = delete;
  ~SaxEvents() { wipeScratch(); }

  void beginObject() { go(sax_.start_object(static_cast<std::size_t>(-1))); }
  void endObject() { go(sax_.end_object()); }
  void beginArray() { go(sax_.start_array(static_cast<std::size_t>(-1))); }
  void endArray() { go(sax_.end_array()); }
  void key(std::string_view name) {
    hold(name);
    go(sax_.key(scratch_));
  }
  void text(std::string_view value) {
    hold(value);
    go(sax_.string(scratch_));
  }
  void boolean(bool value) { go(sax_.boolean(value)); }
  void null() { go(sax_.null()); }
  void number(std::string_view text, bool integer) {
    const char* end = text.data() + text.size();
    if (integer && text.front() == '-') {
      typename J::number_integer_t value = 0;
      const auto [at, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && at == end) return go(sax_.number_integer(value));
    } else if (integer) {
      typename J::number_unsigned_t value = 0;
      const auto [at, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && at == end) return go(sax_.number_unsigned(value));
    }
    hold(text);
    go(sax_.number_float(jsonNumberValue(text, false), scratch_));
  }

 private:
  static void go(bool on) {
    if (!on) throw Stopped{};
  }
  // A text read may be a passphrase or a key: the buffer is overwritten before it grows
  // (the old block goes back to the allocator) and when the reading ends.
  void hold(std::string_view value) {
    if (value.size() > scratch_.capacity()) wipeScratch();
    scratch_.assign(value.data(), value.size());
  }
  void wipeScratch() noexcept { secureWipe(scratch_.data(), scratch_.capacity()); }

  Sax& sax_;
  typename J::string_t scratch_;
};

}  // namespace json_sax_detail

// True when the whole text was read and every call of the handler returned true.
template <class J, class Sax>
bool saxParseText(std::string_view text, Sax& sax) {
  json_sax_detail::SaxEvents<J, Sax> events(sax);
  try {
    json_text_detail::Reader<json_sax_detail::SaxEvents<J, Sax>>(text, events, nullptr,
                                                                  kMaxJsonDepth + 1)
        .read();
  } catch (const json_sax_detail::Stopped&) {
    return false;
  } catch (const JsonTextError&) {
    return false;
  }
  return true;
}

// Reads the items of the `ordinal`-th list to open in `text` (0 is the first) one at a time:
// each is built as a tree of its own, given to `read`, and freed before the next one, so a
// long list never stands whole in memory. `text` must already be known to be JSON within
// kMaxJsonDepth; whatever `read` throws stops the reading and is thrown on. A `Builder` of
// its own (constructed as nlohmann's tree builder is) may leave out of the tree what the
// reader never looks at; `read` may then take it as a second argument.
template <class J, class Builder = nlohmann::detail::json_sax_dom_parser<J>, class Read>
void readListItems(std::string_view text, std::size_t ordinal, Read&& read) {
  json_input_detail::ListItemSax<J, std::remove_reference_t<Read>, Builder> sax(ordinal, read);
  (void)saxParseText<J>(text, sax);
  if (sax.error()) std::rethrow_exception(sax.error());
  if (!sax.finished()) throw std::logic_error("the list to read is not in the text");
}

}  // namespace qiro
