#pragma once
// The decrypted vault document: accounts and preferences, their strict validation, the
// making of complete entries from partial ones, and the duplicate-setup rule.
//
// Validation never repairs: unknown fields, wrong types and values out of bounds refuse the
// whole document. Numbers follow JSON as a script engine reads it (6 and 6.0 are the same
// whole number, "6" is text); "whole" means an integer of magnitude at most 2^53 - 1.
// Text lengths are counted in UTF-16 code units.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/secure.h"
#include "base/user_error.h"
#include "otp/code_params.h"

namespace qiro {

enum class Theme { Light, Dark };                                    // "light", "dark"
enum class SortOrder { Issuer, Account, Recent, Frequent, Custom };  // lower-case names

// The JSON names of the enumerations.
[[nodiscard]] std::string_view toString(Theme);
[[nodiscard]] std::string_view toString(SortOrder);

// One account. Members in their serialised order. Each field's bounds, and the value a new
// entry starts from, are in the field-rule table (vault/field_rules.cpp); an Entry{} is
// blank, entryStart() holds those values.
struct Entry {
  std::string id;  // UUID
  std::string issuer;
  std::string account;
  std::optional<std::string> alias;  // "Local nickname"; absent stays absent
  std::string secret;                // canonical base32
  EntryType type{};
  EntryAlgorithm algorithm{};
  int digits = 0;
  int period = 0;  // seconds
  std::int64_t counter = 0;
  std::string created;  // e.g. "2024-05-01T12:00:00.000Z"
  std::string note;
  std::vector<std::string> tags;
  bool favorite = false;
  bool deleted = false;    // in the Trash
  std::int64_t order = 0;  // custom order position
  std::int64_t used = 0;   // copies
  double lastUsed = 0;     // ms since 1970 UTC, 0 = never

  bool operator==(const Entry&) const = default;
};

// An entry holding every field's starting value from the field-rule table: what makeEntry
// completes a partial entry from (its id and creation time aside).
[[nodiscard]] const Entry& entryStart();

[[nodiscard]] inline CodeParams codeParams(const Entry& e) {
  return {e.type, e.algorithm, e.digits, e.period, e.counter};
}

struct Prefs {
  Theme theme = Theme::Light;
  bool hide = false;
  bool compact = false;
  bool showNext = false;  // the only optional member when reading
  SortOrder sort = SortOrder::Issuer;
  int autoLock = 300;  // seconds

  bool operator==(const Prefs&) const = default;
};

struct VaultDocument {
  int version = 1;             // always 1
  std::vector<Entry> entries;  // ids unique
  Prefs prefs;

  bool operator==(const VaultDocument&) const = default;
};

// Any subset of an entry's fields, as links, exports and the editor's form provide them.
// Numbers are held as a script would hold them (double); makeEntry checks that they are
// whole and in bounds.
struct PartialEntry {
  std::optional<std::string> id;
  std::optional<std::string> issuer;
  std::optional<std::string> account;
  std::optional<std::string> alias;
  std::optional<std::string> secret;
  std::optional<EntryType> type;
  std::optional<EntryAlgorithm> algorithm;
  std::optional<double> digits;
  std::optional<double> period;
  std::optional<double> counter;
  std::optional<std::string> created;
  std::optional<std::string> note;
  std::optional<std::vector<std::string>> tags;
  std::optional<bool> favorite;
  std::optional<bool> deleted;
  std::optional<double> order;
  std::optional<double> used;
  std::optional<double> lastUsed;

  bool operator==(const PartialEntry&) const = default;
};

// One failed check: where (e.g. "entries[3].digits", empty for the whole value) and the
// line shown to the user, which names the field and its bound.
struct ValidationIssue {
  std::string path;
  std::string message;
};

// A refused document or entry. what() lists the failed checks, one per line (a very long
// list is cut short with a count of the rest); issues() holds the first of them (`total`
// counts those that were only counted).
class ValidationError : public UserError {
 public:
  explicit ValidationError(std::vector<ValidationIssue> issues, std::size_t total = 0);
  [[nodiscard]] const std::vector<ValidationIssue>& issues() const noexcept { return issues_; }

 private:
  std::vector<ValidationIssue> issues_;
};

// version 1, no entries, default preferences. Serialises to 129 bytes.
[[nodiscard]] VaultDocument emptyVault();

// Reads JSON text into a document and validates it strictly; absent optional fields get
// their defaults. Throws ValidationError (a UserError) listing every failed check ("Duplicate
// account IDs" alone once everything else passed), or refusing text that is not JSON.
[[nodiscard]] VaultDocument parseVault(std::string_view jsonText);
[[nodiscard]] inline VaultDocument parseVault(const std::string& jsonText) {
  return parseVault(std::string_view(jsonText));
}
[[nodiscard]] inline VaultDocument parseVault(const char* jsonText) {
  return parseVault(std::string_view(jsonText));
}

// Said of a document parseVault has just accepted (a vault or a backup as it was opened):
// checking it again would repeat that answer, and on a large vault costs as much as a save.
struct AlreadyValidated {};

// Validates a document built in memory with the same checks and messages as parseVault of
// its JSON form (operations use it on their results). Throws ValidationError.
void validateVault(const VaultDocument& document);

// Validates an entry built in memory with the same checks and messages as parseVault gives
// its JSON form (paths are bare field names). Throws ValidationError.
void validateEntry(const Entry& entry);

// JSON in the member order above; `alias` only when present. serializeVault is compact.
[[nodiscard]] nlohmann::ordered_json toJson(const Entry& entry);
// The entry as the page sees it: every member but `secret`, which never crosses in bulk.
[[nodiscard]] nlohmann::json entryView(const Entry& entry);
[[nodiscard]] nlohmann::ordered_json toJson(const Prefs& prefs);
[[nodiscard]] nlohmann::ordered_json toJson(const VaultDocument& document);
[[nodiscard]] std::string serializeVault(const VaultDocument& document);
// The same text into a buffer that wipes what it frees (the plaintext of a save).
void serializeVault(const VaultDocument& document, WipingString& out);
// The page's view of the document as text, appended to `out`: the same members, no entry's
// `secret`. Written directly: a tree of 10000 entries takes longer to build and dump.
void serializeView(const VaultDocument& document, std::string& out);

// Completes a partial entry: checks and canonicalises the secret (its message first), then
// starts from a fresh version-4 id, `created` = now (millisecond precision) and the other
// fields of entryStart(), lets every given field replace the starting value and validates
// the result. Throws UserError (the setup-key message) or ValidationError.
[[nodiscard]] Entry makeEntry(
    const PartialEntry& partial,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Overwrites and empties the texts of an entry that are secret or private (secret, names,
// alias, note, tags): for copies that are dropped. The same for every entry of a document,
// and for the texts a partial entry holds.
void wipeEntry(Entry& entry) noexcept;
void wipeDocument(VaultDocument& document) noexcept;
void wipeEntry(PartialEntry& partial) noexcept;

// The same as wipe() overloads, for ScopedWipe.
inline void wipe(Entry& entry) noexcept { wipeEntry(entry); }
inline void wipe(VaultDocument& document) noexcept { wipeDocument(document); }
inline void wipe(PartialEntry& partial) noexcept { wipeEntry(partial); }

// Same account setup: secret, type, algorithm, digits and period all equal. For partial
// entries an absent field equals only an absent field.
[[nodiscard]] bool sameSecret(const Entry& a, const Entry& b);
[[nodiscard]] bool sameSecret(const PartialEntry& a, const PartialEntry& b);

// For each of `given` in turn, whether its setup is new: held neither by an entry of
// `existing` (Trash included) nor by an earlier new one of `given`. The rule an import
// skips by, in its preview and in the change itself.
[[nodiscard]] std::vector<bool> newSetups(std::span<const Entry> given,
                                          std::span<const Entry> existing);

// A fresh random version-4 UUID in lower case (cryptographically secure source).
[[nodiscard]] std::string newUuid();
// 8-4-4-4-12 hex, version 1-8, variant 8/9/a/b, or the nil or max UUID.
[[nodiscard]] bool isUuid(std::string_view s);
// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" with a real calendar date.
[[nodiscard]] bool isUtcDateTime(std::string_view s);
// The time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
[[nodiscard]] std::string formatUtcMillis(std::chrono::system_clock::time_point time);

}  // namespace qiro
