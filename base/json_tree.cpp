#include "base/json_tree.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/secure_json.h"

namespace qiro {

namespace {

class TreeEvents {
 public:
  nlohmann::json root;

  void beginObject() { open(nlohmann::json::object()); }
  void beginArray() { open(nlohmann::json::array()); }
  void endObject() { open_.pop_back(); }
  void endArray() { open_.pop_back(); }
  void key(std::string_view name) { key_.assign(name); }
  void text(std::string_view value) { place(nlohmann::json(std::string(value))); }
  void boolean(bool value) { place(nlohmann::json(value)); }
  void null() { place(nlohmann::json(nullptr)); }

  // As nlohmann reads them: an integer that fits is unsigned (signed when negative); any
  // other number is a double.
  void number(std::string_view text, bool integer) {
    const char* end = text.data() + text.size();
    if (integer && text.front() == '-') {
      std::int64_t value = 0;
      const auto [at, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && at == end) {
        place(nlohmann::json(value));
        return;
      }
    } else if (integer) {
      std::uint64_t value = 0;
      const auto [at, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && at == end) {
        place(nlohmann::json(value));
        return;
      }
    }
    place(nlohmann::json(jsonNumberValue(text, false)));
  }

 private:
  nlohmann::json& place(nlohmann::json&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return root;
    }
    nlohmann::json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<nlohmann::json::array_t&>();
      items.push_back(std::move(value));
      return items.back();
    }
    nlohmann::json& member = parent[key_];
    member = std::move(value);
    return member;
  }

  // A container stays where it was placed while it is open: only the innermost one grows.
  void open(nlohmann::json&& container) { open_.push_back(&place(std::move(container))); }

  std::vector<nlohmann::json*> open_;
  std::string key_;
};

}  // namespace

std::optional<nlohmann::json> readJsonTree(std::string_view text) {
  TreeEvents events;
  try {
    readJsonText(text, events);
  } catch (const JsonTextError&) {
    wipeJson(events.root);
    return std::nullopt;
  }
  return std::move(events.root);
}

}  // namespace qiro
