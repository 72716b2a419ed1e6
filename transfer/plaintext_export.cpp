#include "transfer/plaintext_export.h"

#include <nlohmann/json.hpp>

#include "otp/otpauth.h"

namespace qiro {
namespace {

void appendCsvField(std::string& out, std::string_view field) {
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  if (!out.empty()) out += "\r\n";
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out.push_back(',');
    first = false;
    appendCsvField(out, field);
  }
}

}  // namespace

std::optional<PlaintextFormat> plaintextFormatFromString(std::string_view id) {
  if (id == "links") return PlaintextFormat::Links;
  if (id == "json") return PlaintextFormat::Json;
  if (id == "csv") return PlaintextFormat::Csv;
  return std::nullopt;
}

std::string_view toString(PlaintextFormat format) {
  switch (format) {
    case PlaintextFormat::Links: return "links";
    case PlaintextFormat::Json: return "json";
    case PlaintextFormat::Csv: return "csv";
  }
  return "links";
}

PlaintextExport plaintextExport(const std::vector<Entry>& entries, PlaintextFormat format) {
  PlaintextExport result;
  switch (format) {
    case PlaintextFormat::Links: {
      result.extension = "txt";
      for (const Entry& e : entries) {
        if (e.deleted) continue;
        if (!result.text.empty()) result.text.push_back('\n');
        result.text += buildOtpauthLink(e);
      }
      break;
    }
    case PlaintextFormat::Json: {
      result.extension = "json";
      nlohmann::ordered_json items = nlohmann::ordered_json::array();
      for (const Entry& e : entries) {
        if (e.deleted) continue;
        nlohmann::ordered_json item;
        item["id"] = e.id;
        item["type"] = 1;
        item["name"] = e.issuer;
        item["notes"] = e.note;
        item["favorite"] = e.favorite;
        item["login"] = {{"username", e.account}, {"totp", buildOtpauthLink(e)}};
        items.push_back(std::move(item));
      }
      nlohmann::ordered_json document;
      document["encrypted"] = false;
      document["items"] = std::move(items);
      result.text = document.dump(2);
      break;
    }
    case PlaintextFormat::Csv: {
      result.extension = "csv";
      appendCsvRecord(result.text, {"name", "login_username", "login_totp", "favorite", "notes"});
      for (const Entry& e : entries) {
        if (e.deleted) continue;
        appendCsvRecord(result.text,
                        {e.issuer, e.account, buildOtpauthLink(e), e.favorite ? "1" : "0", e.note});
      }
      break;
    }
  }
  return result;
}

}  // namespace qiro
