#include "base/secure_json.h"

#include <stdexcept>

#include "base/text.h"

namespace qiro {
namespace {

constexpr char kHex[] = "0123456789abcdef";

template <class J>
void wipeTree(J& root) noexcept {
  std::vector<J*> pending{&root};
  while (!pending.empty()) {
    J* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      wipeString(value->template get_ref<std::string&>());
    } else if (value->is_array()) {
      for (J& item : *value) pending.push_back(&item);
    } else if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        // The tree is emptied below without another key comparison.
        wipeString(const_cast<std::string&>(it.key()));
        pending.push_back(&it.value());
      }
    }
  }
  root = nullptr;
}

}  // namespace

void appendJsonString(WipingString& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t next = i;
      if (nextCodePoint(text, next) < 0) {
        throw std::invalid_argument("JSON text that is not UTF-8 at byte " + std::to_string(i));
      }
      i = next;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void appendJsonFloat(WipingString& out, double value) {
  const std::string text = nlohmann::json(value).dump();
  out.append(text.data(), text.size());
}

void wipeJson(nlohmann::json& value) noexcept { wipeTree(value); }
void wipeJson(nlohmann::ordered_json& value) noexcept { wipeTree(value); }

}  // namespace qiro
