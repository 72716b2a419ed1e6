#pragma once
// JSON trees at the core's edges (an envelope, the fields of an encrypted export, the page's
// messages), built from the events of the core's one reader (base/json_text.h) through
// nlohmann's public interface. The reader bounds the nesting, so no later step (copying,
// comparing, checking, wiping) recurses on a depth the sender chose.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/json_text.h"
#include "base/secure.h"
#include "base/secure_json.h"
#include "base/user_error.h"

namespace qiro {

// Thrown by parseBoundedJson when the bounded list grows past its bound.
struct JsonListTooLong {};

// An event sink of readJsonText that builds the tree nlohmann's parser builds for the same
// text: integers as signed or unsigned values while they fit, other numbers as doubles, a
// member given twice with its last value.
template <class J>
class JsonTreeBuilder {
 public:
  explicit JsonTreeBuilder(J& root) : root_(root) {}
  JsonTreeBuilder(const JsonTreeBuilder&) = delete;
  JsonTreeBuilder& operator=(const JsonTreeBuilder&) = delete;
  // A key may be a secret's name or, in a hostile text, a secret itself.
  ~JsonTreeBuilder() { secureWipe(key_.data(), key_.capacity()); }

  void beginObject() { open_.push_back(&place(J(J::value_t::object))); }
  void beginArray() { open_.push_back(&place(J(J::value_t::array))); }
  void endObject() { open_.pop_back(); }
  void endArray() { open_.pop_back(); }
  void key(std::string_view name) {
    if (name.size() > key_.capacity()) secureWipe(key_.data(), key_.capacity());
    key_.assign(name.data(), name.size());
  }
  void text(std::string_view value) { place(J(typename J::string_t(value.data(), value.size()))); }
  void boolean(bool value) { place(J(value)); }
  void null() { place(J(nullptr)); }
  void number(std::string_view text, bool integer) {
    const char* end = text.data() + text.size();
    if (integer && text.front() == '-') {
      typename J::number_integer_t value = 0;
      const auto [at, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && at == end) return (void)place(J(value));
    } else if (integer) {
      typename J::number_unsigned_t value = 0;
      const auto [at, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && at == end) return (void)place(J(value));
    }
    place(J(jsonNumberValue(text, false)));
  }

 private:
  // Pointers to the open containers stay valid: a container gets no sibling while it is open.
  J& place(J&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_;
    }
    J& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return parent.back();
    }
    J& slot = parent[key_];
    slot = std::move(value);
    return slot;
  }

  J& root_;
  std::vector<J*> open_;
  typename J::string_t key_;
};

// What was built of a refused text is wiped (a wiping tree wipes itself as it is freed).
template <class J>
void wipeUnlessWiping(J& value) noexcept {
  if constexpr (std::is_same_v<J, nlohmann::json> || std::is_same_v<J, nlohmann::ordered_json>) {
    wipeJson(value);
  }
}

// Parses `text` as exactly one JSON value. Nesting beyond kMaxJsonDepth throws
// UserError(tooDeep) as soon as it is met, a bounded list past its bound JsonListTooLong.
// Any other failure gives a discarded value, or, with `exceptions`, the reader's
// JsonTextError (which carries the byte position).
template <class J = nlohmann::json>
[[nodiscard]] J parseBoundedJson(std::string_view text, const char* tooDeep,
                                 bool exceptions = false, const JsonListBound* list = nullptr) {
  J result;
  try {
    JsonTreeBuilder<J> builder(result);
    readJsonText(text, builder, list);
  } catch (const JsonTextError& error) {
    wipeUnlessWiping(result);
    if (error.fault == JsonTextError::Fault::TooDeep) throw UserError(tooDeep);
    if (error.fault == JsonTextError::Fault::TooLong) throw JsonListTooLong{};
    if (exceptions) throw;
    return J(J::value_t::discarded);
  } catch (...) {
    wipeUnlessWiping(result);
    throw;
  }
  return result;
}

// The same without a message: none when the text is not JSON or nests too deeply.
template <class J = nlohmann::json>
[[nodiscard]] std::optional<J> readJsonTree(std::string_view text) {
  J result;
  try {
    JsonTreeBuilder<J> builder(result);
    readJsonText(text, builder);
  } catch (const JsonTextError&) {
    wipeUnlessWiping(result);
    return std::nullopt;
  } catch (...) {
    wipeUnlessWiping(result);
    throw;
  }
  return result;
}

// The text of a JSON string, whatever string type the tree keeps.
template <class J>
[[nodiscard]] std::string_view jsonText(const J& value) {
  const auto& text = value.template get_ref<const typename J::string_t&>();
  return {text.data(), text.size()};
}

}  // namespace qiro
