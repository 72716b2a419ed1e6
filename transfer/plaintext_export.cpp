#include "transfer/plaintext_export.h"

#include "base/secure_json.h"
#include "vault/entry_link.h"

namespace qiro {
namespace {

void appendCsvField(WipingString& out, std::string_view field) {
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsvRecord(WipingString& out, std::initializer_list<std::string_view> fields) {
  if (!out.empty()) out += "\r\n";
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out.push_back(',');
    first = false;
    appendCsvField(out, field);
  }
}

// A setup link made for the file, wiped once written into it.
struct Link {
  explicit Link(const Entry& e) : text(buildOtpauthLink(e)) {}
  ~Link() { wipe(text); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  std::string text;
};

}  // namespace

std::optional<PlaintextFormat> plaintextFormatFromString(std::string_view id) {
  if (id == "links") return PlaintextFormat::Links;
  if (id == "json") return PlaintextFormat::Json;
  if (id == "csv") return PlaintextFormat::Csv;
  return std::nullopt;
}

std::string_view toString(PlaintextFormat format) {
  switch (format) {
    case PlaintextFormat::Links:
      return "links";
    case PlaintextFormat::Json:
      return "json";
    case PlaintextFormat::Csv:
      return "csv";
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
        result.text += Link(e).text;
      }
      break;
    }
    case PlaintextFormat::Json: {
      result.extension = "json";
      WipingOrderedJson items = WipingOrderedJson::array();
      for (const Entry& e : entries) {
        if (e.deleted) continue;
        WipingOrderedJson item;
        item["id"] = e.id;
        item["type"] = 1;
        item["name"] = e.issuer;
        item["notes"] = e.note;
        item["favorite"] = e.favorite;
        item["login"] = {{"username", e.account}, {"totp", Link(e).text}};
        items.push_back(std::move(item));
      }
      WipingOrderedJson document;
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
                        {e.issuer, e.account, Link(e).text, e.favorite ? "1" : "0", e.note});
      }
      break;
    }
  }
  return result;
}

}  // namespace qiro
