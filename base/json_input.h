#pragma once
// JSON from outside the core (exports, backups, the vault document, the page's messages) is
// parsed with a fixed bound on nesting, checked while parsing: a deeper tree is never
// built, so no later step (copying, comparing, checking) recurses on a depth the sender
// chose, and a text of brackets is refused at its 65th bracket instead of filling memory.
#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/user_error.h"

namespace qiro {

// The exports, backups and documents we read nest four or five levels at most.
inline constexpr std::size_t kMaxJsonDepth = 64;

// A list member of the top-level object whose length is bounded as it is read (the vault's
// "entries"): the item past `maxItems` stops the parse, before it is built.
struct JsonListBound {
  std::string_view member;
  std::size_t maxItems = 0;
};

// Thrown by parseBoundedJson when the bounded list grows past its bound.
struct JsonListTooLong {};

namespace json_input_detail {

// nlohmann's own tree builder behind a depth count.
template <class J>
class BoundedDomSax {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  BoundedDomSax(J& root, bool exceptions, const JsonListBound* list)
      : dom_(root, exceptions), list_(list) {}

  bool null() { return item() && dom_.null(); }
  bool boolean(bool value) { return item() && dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return item() && dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return item() && dom_.number_unsigned(value); }
  // The text of the number is not kept (and the binary readers pass another string type).
  template <class Text>
  bool number_float(number_float_t value, const Text& /*text*/) {
    return item() && dom_.number_float(value, string_t());
  }
  bool string(string_t& value) { return item() && dom_.string(value); }
  bool binary(binary_t& value) { return item() && dom_.binary(value); }
  bool key(string_t& value) {
    if (depth_ == 1 && list_) {
      boundedKey_ = std::string_view(value.data(), value.size()) == list_->member;
    }
    return dom_.key(value);
  }
  bool start_object(std::size_t size) { return item() && deeper() && dom_.start_object(size); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) {
    if (!item() || !deeper()) return false;
    if (depth_ == 2) inList_ = boundedKey_;
    return dom_.start_array(size);
  }
  bool end_array() {
    if (depth_ == 2) inList_ = false;
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

  [[nodiscard]] bool tooDeep() const { return tooDeep_; }
  [[nodiscard]] bool tooLong() const { return tooLong_; }
  [[nodiscard]] bool errored() const { return dom_.is_errored(); }

 private:
  bool deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  // Counts a value that starts directly inside the bounded list.
  bool item() {
    if (!inList_ || depth_ != 2 || ++items_ <= list_->maxItems) return true;
    tooLong_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<J> dom_;
  const JsonListBound* list_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
  bool boundedKey_ = false;
  bool inList_ = false;
  std::size_t items_ = 0;
  bool tooLong_ = false;
};


// Hands each item of one list to `read` as a tree of its own, freed before the next item is
// built. The list is the `ordinal`-th to open in the text (0 is the first); parsing stops
// where it closes. `Builder` turns the item's events into its tree.
template <class J, class Read, class Builder>
class ListItemSax {
 public:
  ListItemSax(std::size_t ordinal, Read& read) : ordinal_(ordinal), read_(read) {}

  bool null() {
    return value([](auto& dom) { return dom.null(); });
  }
  bool boolean(bool v) {
    return value([v](auto& dom) { return dom.boolean(v); });
  }
  bool number_integer(typename J::number_integer_t v) {
    return value([v](auto& dom) { return dom.number_integer(v); });
  }
  bool number_unsigned(typename J::number_unsigned_t v) {
    return value([v](auto& dom) { return dom.number_unsigned(v); });
  }
  template <class Text>
  bool number_float(typename J::number_float_t v, const Text& /*text*/) {
    return value([v](auto& dom) { return dom.number_float(v, typename J::string_t()); });
  }
  bool string(typename J::string_t& v) {
    return value([&v](auto& dom) { return dom.string(v); });
  }
  bool binary(typename J::binary_t& v) {
    return value([&v](auto& dom) { return dom.binary(v); });
  }
  bool key(typename J::string_t& v) { return !dom_ || dom_->key(v); }
  bool start_object(std::size_t size) {
    startItem();
    ++depth_;
    return !dom_ || dom_->start_object(size);
  }
  bool start_array(std::size_t size) {
    if (!listDepth_ && lists_++ == ordinal_) {
      listDepth_ = ++depth_;
      return true;
    }
    startItem();
    ++depth_;
    return !dom_ || dom_->start_array(size);
  }
  bool end_object() { return end([](auto& dom) { return dom.end_object(); }); }
  bool end_array() { return end([](auto& dom) { return dom.end_array(); }); }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Exception& /*error*/) {
    return false;
  }

  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] const std::exception_ptr& error() const { return error_; }

 private:
  bool atItem() const { return listDepth_ && !dom_ && depth_ == listDepth_; }

  void startItem() {
    if (atItem()) dom_.emplace(item_, false);
  }

  template <class Event>
  bool value(Event event) {
    startItem();
    if (!dom_) return true;
    return event(*dom_) && (depth_ != listDepth_ || deliver());
  }

  template <class Event>
  bool end(Event event) {
    --depth_;
    if (dom_) return event(*dom_) && (depth_ != listDepth_ || deliver());
    if (listDepth_ && depth_ < listDepth_) {
      finished_ = true;
      return false;
    }
    return true;
  }

  bool deliver() {
    try {
      if constexpr (std::is_invocable_v<Read&, const J&, const Builder&>) {
        read_(std::as_const(item_), std::as_const(*dom_));
      } else {
        read_(std::as_const(item_));
      }
    } catch (...) {
      error_ = std::current_exception();
    }
    dom_.reset();
    item_ = J();
    return !error_;
  }

  std::size_t ordinal_;
  Read& read_;
  std::size_t lists_ = 0;
  std::size_t depth_ = 0;
  std::size_t listDepth_ = 0;  // 0 until the list opens
  J item_;
  std::optional<Builder> dom_;  // set while an item is built
  bool finished_ = false;
  std::exception_ptr error_;
};

}  // namespace json_input_detail

// Parses `text` as exactly one JSON value. Nesting beyond kMaxJsonDepth throws
// UserError(tooDeep) as soon as it is met, a bounded list past its bound JsonListTooLong.
// Any other failure gives a discarded value, or, with `exceptions`, nlohmann's parse_error
// (which carries the byte position).
template <class J = nlohmann::json>
[[nodiscard]] J parseBoundedJson(std::string_view text, const char* tooDeep,
                                 bool exceptions = false, const JsonListBound* list = nullptr) {
  J result;
  json_input_detail::BoundedDomSax<J> sax(result, exceptions, list);
  const bool ok = J::sax_parse(text, &sax, nlohmann::json::input_format_t::json,
                               /*strict=*/true, /*ignore_comments=*/false);
  if (sax.tooDeep()) throw UserError(tooDeep);
  if (sax.tooLong()) throw JsonListTooLong{};
  if (!ok || sax.errored()) return J(J::value_t::discarded);
  return result;
}

// The text of a JSON string, whatever string type the tree keeps.
template <class J>
[[nodiscard]] std::string_view jsonText(const J& value) {
  const auto& text = value.template get_ref<const typename J::string_t&>();
  return {text.data(), text.size()};
}

}  // namespace qiro
