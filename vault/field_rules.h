#pragma once
// Every field of an entry and of the preferences, described once: its name, the kind of
// value it holds, its bounds, whether it must be present and the words said when it fails.
// The document reader, makeEntry and the in-memory check all judge by these rules, so a
// stored document, a made entry and one built in memory are refused in the same words and
// the same order. The value an entry starts from (makeEntry) is stated here too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/numbers.h"
#include "vault/checker.h"
#include "vault/document.h"

namespace qiro {

inline constexpr std::size_t kMaxEntries = 10000;
inline constexpr std::size_t kMaxTags = 50;
inline constexpr std::size_t kEntryFields = 18;  // the rules of entryRules()
// A stored counter stays one below the largest whole number, so that the code after it
// (the counter advanced by one) can still be computed.
inline constexpr double kMaxCounter = static_cast<double>(kMaxWhole - 1);

// What a Steam entry's code fields always hold: five characters of SHA-1 every 30 seconds.
struct SteamCode {
  EntryAlgorithm algorithm;
  int period;
  int digits;
};
inline constexpr SteamCode kSteamCode{EntryAlgorithm::Sha1, 30, 5};

namespace rule_messages {
inline constexpr std::string_view kRequired = "is required";
inline constexpr std::string_view kUnknown = "is not a known field";
inline constexpr std::string_view kObject = "must be an object";
inline constexpr std::string_view kNotUnicode = "must be valid Unicode text";
inline constexpr std::string_view kTooManyTags = "must have at most 50 tags";
inline constexpr std::string_view kEntriesList = "must be a list of at most 10000 accounts";
inline constexpr std::string_view kTooManyEntries = "must have at most 10000 accounts";
inline constexpr std::string_view kVersion = "must be 1";
inline constexpr std::string_view kVaultObject = "The vault must be a JSON object";
inline constexpr std::string_view kSecret = "Invalid or noncanonical base32 secret";
inline constexpr std::string_view kSteam = "Steam requires SHA1 and a 30-second period";
inline constexpr std::string_view kDuplicateIds = "Duplicate account IDs";
}  // namespace rule_messages

enum class FieldKind { Id, Text, Secret, Choice, Whole, Number, Date, Tags, Flag };
enum class Presence { Required, Optional };

// How one value fares against its rule.
enum class Verdict : std::uint8_t { Ok, Broken, NotUnicode, NotCanonical };

// What is checked of a field, whatever record holds it.
struct FieldCheck {
  std::string_view name;
  FieldKind kind = FieldKind::Text;
  Presence presence = Presence::Required;
  double min = 0;  // the length of a text (UTF-16 units) or the value of a number
  double max = 0;
  bool (*isChoice)(std::string_view) = nullptr;
  std::string broken;  // "must …": said of a value of the wrong kind or out of bounds
};

// What a field of a new entry holds before anything is given: a number (or flag), the name
// of a choice, or the blank value of its type.
using FieldStart = std::variant<std::monostate, double, std::string_view>;

template <class R>
using FieldMember =
    std::variant<std::string R::*, std::optional<std::string> R::*, int R::*, std::int64_t R::*,
                 double R::*, bool R::*, std::vector<std::string> R::*, EntryType R::*,
                 EntryAlgorithm R::*, Theme R::*, SortOrder R::*>;

template <class R>
struct FieldRule : FieldCheck {
  FieldMember<R> member;
  FieldStart start;
};

// In member order, which is also the written order and the order failed checks are listed.
[[nodiscard]] const std::vector<FieldRule<Entry>>& entryRules();
[[nodiscard]] const std::vector<FieldRule<Prefs>>& prefsRules();
// Each item of an entry's tags.
[[nodiscard]] const FieldCheck& tagRule();
// The rule of an entry field by name (it must exist).
[[nodiscard]] const FieldRule<Entry>& entryRule(std::string_view name);
// Where a rule stands in entryRules().
[[nodiscard]] std::size_t ruleIndex(const FieldRule<Entry>& rule);

// A value of the JSON kind the rule reads as text (ids, texts, secrets, dates, choices),
// or as a number; any other kind of value is Broken.
[[nodiscard]] Verdict judgeText(const FieldCheck& rule, std::string_view s);
[[nodiscard]] Verdict judgeNumber(const FieldCheck& rule, double d);
// Lists a failed verdict at `at`; true when the verdict is Ok.
bool report(const FieldCheck& rule, Verdict verdict, const std::string& at, Checker& checker);

// The rule that ties a Steam entry's algorithm and period; `path` is the entry's.
void checkSteamRule(const Entry& entry, const std::string& path, Checker& checker);

[[nodiscard]] bool isWhole(double d);
[[nodiscard]] std::string childPath(const std::string& parent, std::string_view name);
[[nodiscard]] std::string indexPath(const std::string& parent, std::size_t index);
// A field name from outside, shortened so that a hostile key cannot flood the message.
[[nodiscard]] std::string shownKey(std::string_view key);

// Stores a value that judged Ok (as text, a number or a flag) into its member.
template <class R>
void storeText(const FieldRule<R>& rule, R& record, std::string_view text);
template <class R>
void storeNumber(const FieldRule<R>& rule, R& record, double number);
template <class R>
void storeFlag(const FieldRule<R>& rule, R& record, bool flag);

// The same checks on values built in memory, in the order the reader lists them.
// `refused`: by rule index, fields whose given value an Entry could not hold (a number out
// of its bounds), listed in their place as the reader lists such a value.
void checkEntryValues(const Entry& entry, const std::string& path, Checker& checker,
                      std::span<const bool> refused = {});
void checkPrefsValues(const Prefs& prefs, const std::string& path, Checker& checker);

}  // namespace qiro
