// Reading and checking whole documents: from JSON text, and as built in memory. Both judge
// by the same field rules.
#include <string>
#include <unordered_set>

#include "base/json_text.h"
#include "vault/checker.h"
#include "vault/document.h"
#include "vault/document_builder.h"
#include "vault/field_rules.h"

namespace qiro {
namespace {

namespace msg = rule_messages;

constexpr const char* kVaultTooDeep = "The vault is nested too deeply (more than 64 levels)";

// The text's events as the builder takes them: numbers as the values a script holds.
struct BuilderEvents {
  DocumentBuilder& builder;
  void beginObject() { builder.beginObject(); }
  void endObject() { builder.endObject(); }
  void beginArray() { builder.beginArray(); }
  void endArray() { builder.endArray(); }
  void key(std::string_view name) { builder.key(name); }
  void text(std::string_view value) { builder.text(value); }
  void number(std::string_view text, bool integer) {
    builder.number(jsonNumberValue(text, integer));
  }
  void boolean(bool value) { builder.boolean(value); }
  void null() { builder.null(); }
};

}  // namespace

VaultDocument parseVault(std::string_view jsonText) {
  // Read as it goes, straight into the document: the text is a decrypted vault, and a tree
  // of it would hold a second copy of every secret and many times its size. The entries are
  // counted as they come, so a document over the bound stops at the first entry too many.
  static constexpr JsonListBound kEntries{"entries", kMaxEntries};
  DocumentBuilder builder;
  try {
    BuilderEvents events{builder};
    readJsonText(jsonText, events, &kEntries);
  } catch (const JsonTextError& e) {
    switch (e.fault) {
      case JsonTextError::Fault::TooDeep:
        raiseOne("", kVaultTooDeep);
      case JsonTextError::Fault::TooLong:
        raiseOne("entries", "entries " + std::string(msg::kTooManyEntries));
      case JsonTextError::Fault::Syntax:
        break;
    }
    raiseOne("", "The vault is not valid JSON");
  }
  return builder.document();
}

void validateEntry(const Entry& entry) {
  Checker checker;
  checkEntryValues(entry, "", checker);
  if (!checker.empty()) checker.raise();
}

void validateVault(const VaultDocument& d) {
  Checker checker;
  if (d.version != 1) checker.must("version", msg::kVersion);
  if (d.entries.size() > kMaxEntries) {
    checker.must("entries", msg::kTooManyEntries);
    checker.raise();
  }
  for (std::size_t i = 0; i < d.entries.size(); ++i) {
    checkEntryValues(d.entries[i], indexPath("entries", i), checker);
  }
  checkPrefsValues(d.prefs, "prefs", checker);
  if (!checker.empty()) checker.raise();
  std::unordered_set<std::string_view> ids;
  ids.reserve(d.entries.size());
  for (const auto& e : d.entries) {
    if (!ids.insert(e.id).second) raiseOne("entries", std::string(msg::kDuplicateIds));
  }
}

}  // namespace qiro
