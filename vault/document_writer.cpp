// Writing the vault document: its JSON text (what is encrypted) and its JSON trees, each
// field written as its rule names it, in the rules' order.
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "base/json_write.h"
#include "base/text.h"
#include "vault/document.h"
#include "vault/field_rules.h"

namespace qiro {
namespace {

// Whole-valued doubles are written as integers, as a script's JSON writer does.
nlohmann::ordered_json jsonNumber(double d) {
  if (isWhole(d)) return static_cast<std::int64_t>(d);
  return d;
}

// JSON text written directly, byte for byte what dumping toJson() gives (strings as
// base/json_write.h writes them), whole-valued lastUsed without a fraction.
template <class Out>
void appendEntry(Out& out, const Entry& e, std::string_view left = {}) {
  out += '{';
  bool first = true;
  for (const auto& rule : entryRules()) {
    if (rule.name == left) continue;
    std::visit(
        [&](auto member) {
          const auto& value = e.*member;
          using T = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            if (!value) return;
          }
          out += first ? "\"" : ",\"";
          first = false;
          out += rule.name;
          out += "\":";
          if constexpr (std::is_same_v<T, std::string>) {
            appendJsonString(out, value);
          } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            appendJsonString(out, *value);
          } else if constexpr (std::is_enum_v<T>) {
            appendJsonString(out, toString(value));
          } else if constexpr (std::is_same_v<T, bool>) {
            out += value ? "true" : "false";
          } else if constexpr (std::is_same_v<T, double>) {
            out += jsonNumber(value).dump();
          } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            out += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
              if (i > 0) out += ',';
              appendJsonString(out, value[i]);
            }
            out += ']';
          } else {
            out += std::to_string(value);
          }
        },
        rule.member);
  }
  out += '}';
}

template <class Json, class R>
Json recordJson(const R& record, const std::vector<FieldRule<R>>& rules,
                std::string_view left = {}) {
  Json j = Json::object();
  for (const auto& rule : rules) {
    if (rule.name == left) continue;
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          using T = std::remove_cvref_t<decltype(value)>;
          const std::string name(rule.name);
          if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            if (value) j[name] = *value;
          } else if constexpr (std::is_enum_v<T>) {
            j[name] = toString(value);
          } else if constexpr (std::is_same_v<T, double>) {
            j[name] = Json(jsonNumber(value));
          } else {
            j[name] = value;
          }
        },
        rule.member);
  }
  return j;
}

template <class Out>
void writeVault(const VaultDocument& document, Out& out, std::string_view left = {}) {
  // Room for every entry as written (escapes aside), so that the text rarely grows.
  std::size_t size = 160;
  for (const auto& e : document.entries) {
    size += 330 + e.issuer.size() + e.account.size() + e.secret.size() + e.note.size() +
            (e.alias ? e.alias->size() + 10 : 0);
    for (const auto& tag : e.tags) size += tag.size() + 3;
  }
  out.reserve(out.size() + size);
  out += "{\"version\":";
  out += std::to_string(document.version);
  out += ",\"entries\":[";
  for (std::size_t i = 0; i < document.entries.size(); ++i) {
    if (i > 0) out += ',';
    appendEntry(out, document.entries[i], left);
  }
  out += "],\"prefs\":";
  out += toJson(document.prefs).dump();
  out += '}';
}

}  // namespace

nlohmann::ordered_json toJson(const Entry& e) {
  return recordJson<nlohmann::ordered_json>(e, entryRules());
}

nlohmann::json entryView(const Entry& e) {
  return recordJson<nlohmann::json>(e, entryRules(), "secret");
}

nlohmann::ordered_json toJson(const Prefs& p) {
  return recordJson<nlohmann::ordered_json>(p, prefsRules());
}

nlohmann::ordered_json toJson(const VaultDocument& d) {
  nlohmann::ordered_json j;
  j["version"] = d.version;
  auto entries = nlohmann::ordered_json::array();
  for (const auto& e : d.entries) entries.push_back(toJson(e));
  j["entries"] = std::move(entries);
  j["prefs"] = toJson(d.prefs);
  return j;
}

std::string serializeVault(const VaultDocument& document) {
  std::string out;
  writeVault(document, out);
  return out;
}

void serializeVault(const VaultDocument& document, WipingString& out) {
  out.clear();
  writeVault(document, out);
}

void serializeView(const VaultDocument& document, std::string& out) {
  writeVault(document, out, "secret");
}

}  // namespace qiro
