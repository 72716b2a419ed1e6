#include "vault/document.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include "otp/base32.h"
#include "base/json_input.h"
#include "base/numbers.h"
#include "base/secure_json.h"
#include "base/text.h"

namespace qiro {
namespace {

// A stored counter stays one below the largest whole number, so that the code after it
// (the counter advanced by one) can still be computed.
constexpr double kMaxCounter = static_cast<double>(kMaxWhole - 1);
constexpr std::size_t kMaxEntries = 10000;
constexpr std::size_t kMaxShownIssues = 20;
// A hostile document can fail every check of every entry: past this many the issues are
// only counted.
constexpr std::size_t kMaxKeptIssues = 100;

constexpr std::string_view kSecretMessage = "Invalid or noncanonical base32 secret";
constexpr std::string_view kSteamMessage = "Steam requires SHA1 and a 30-second period";
constexpr std::string_view kDuplicateIdsMessage = "Duplicate account IDs";
constexpr std::string_view kTooManyEntries = "must have at most 10000 accounts";
constexpr const char* kVaultTooDeep = "The vault is nested too deeply (more than 64 levels)";

// A JSON number as a script engine holds it: every number is a double.
template <class J>
std::optional<double> numberOf(const J& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.template get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.template get<std::int64_t>());
  if (v.is_number_float()) return v.template get<double>();
  return std::nullopt;
}

bool isWhole(double d) {
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxWhole;
}

// Whole-valued doubles are written as integers, as a script's JSON writer does.
nlohmann::ordered_json jsonNumber(double d) {
  if (isWhole(d)) return static_cast<std::int64_t>(d);
  return d;
}

std::string childPath(const std::string& parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string p = parent;
  p += '.';
  p += name;
  return p;
}

std::string indexPath(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

// A field name from outside, shortened so that a hostile key cannot flood the message.
std::string shownKey(std::string_view key) {
  constexpr std::size_t kMax = 40;
  if (key.size() <= kMax && isStrictUtf8(key)) return std::string(key);
  std::string cut(key.substr(0, kMax));
  while (!cut.empty() && !isStrictUtf8(cut)) cut.pop_back();
  return cut + "\u2026";
}

bool digitsAt(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t k = pos; k < pos + count; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  return true;
}

int numberAt(std::string_view s, std::size_t pos, std::size_t count) {
  int n = 0;
  for (std::size_t k = pos; k < pos + count; ++k) n = n * 10 + (s[k] - '0');
  return n;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

[[noreturn]] void raiseOne(std::string path, std::string message) {
  throw ValidationError(std::vector<ValidationIssue>{{std::move(path), std::move(message)}});
}

// Collects every failed check of one validation run.
class Checker {
 public:
  void fail(const std::string& path, std::string message) {
    ++count_;
    if (issues_.size() < kMaxKeptIssues) issues_.push_back({path, std::move(message)});
  }
  // Generic checks: "<field> must …".
  void must(const std::string& path, std::string_view rest) {
    fail(path, (path.empty() ? std::string("The value") : path) + " " + std::string(rest));
  }
  // Own messages of this module, written as they are, after the path.
  void own(const std::string& path, std::string_view message) {
    fail(path, path.empty() ? std::string(message) : path + ": " + std::string(message));
  }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] std::size_t count() const { return count_; }
  [[noreturn]] void raise() { throw ValidationError(std::move(issues_), count_); }

 private:
  std::vector<ValidationIssue> issues_;
  std::size_t count_ = 0;
};

constexpr std::string_view kUuidRule = "must be a UUID (8-4-4-4-12 hexadecimal digits)";
constexpr std::string_view kDateRule = "must be a UTC date and time like 2024-01-31T12:00:00.000Z";

std::string textRule(std::size_t minLength, std::size_t maxLength) {
  if (minLength > 0) {
    return "must be text of " + std::to_string(minLength) + " to " + std::to_string(maxLength) +
           " characters";
  }
  return "must be text of at most " + std::to_string(maxLength) + " characters";
}

std::string numberRule(bool whole, double min, double max) {
  const std::string kind = whole ? "a whole number" : "a number";
  const auto shown = [](double d) { return std::to_string(static_cast<std::int64_t>(d)); };
  if (max >= kMaxWhole) return "must be " + kind + " of " + shown(min) + " or more";
  return "must be " + kind + " from " + shown(min) + " to " + shown(max);
}

// The checks below take values already known to have the right JSON type, so that a
// document read from JSON and one built in memory are judged by the same words.
bool checkTextValue(std::string_view s, const std::string& at, std::size_t minLength,
                    std::size_t maxLength, Checker& checker) {
  if (!isStrictUtf8(s)) {
    checker.must(at, "must be valid Unicode text");
    return false;
  }
  const std::size_t length = utf16Length(s);
  if (length < minLength || length > maxLength) {
    checker.must(at, textRule(minLength, maxLength));
    return false;
  }
  return true;
}

bool checkNumberValue(double d, const std::string& at, bool whole, double min, double max,
                      Checker& checker) {
  if (std::isfinite(d) && (!whole || isWhole(d)) && d >= min && d <= max) return true;
  checker.must(at, numberRule(whole, min, max));
  return false;
}

void checkSecretValue(const std::string& s, const std::string& at, Checker& checker) {
  if (checkTextValue(s, at, 0, 1024, checker) && !isCanonicalSecret(s)) {
    checker.own(at, kSecretMessage);
  }
}

void checkSteamRule(EntryType type, EntryAlgorithm algorithm, double period,
                    const std::string& at, Checker& checker) {
  if (type == EntryType::Steam && (algorithm != EntryAlgorithm::Sha1 || period != 30)) {
    checker.own(at, kSteamMessage);
  }
}

void checkTagCount(std::size_t count, const std::string& at, Checker& checker) {
  if (count > 50) checker.must(at, "must have at most 50 tags");
}

enum class Presence { Required, Optional };

// Reads the members of one JSON object against a fixed set of names.
template <class J>
class ObjectReader {
 public:
  ObjectReader(const J& object, std::string path, Checker& checker)
      : object_(object), path_(std::move(path)), checker_(checker) {}

  // Reports members outside `known`; call once, after reading.
  void refuseUnknown(std::initializer_list<std::string_view> known) {
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      const std::string_view key(it.key().data(), it.key().size());
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        checker_.must(childPath(path_, shownKey(key)), "is not a known field");
      }
    }
  }

  // nullptr when absent (reported if required).
  const J* member(std::string_view name, Presence presence) {
    auto it = object_.find(typename J::string_t(name.data(), name.size()));
    if (it == object_.end()) {
      if (presence == Presence::Required) checker_.must(path(name), "is required");
      return nullptr;
    }
    return &*it;
  }

  std::optional<std::string> text(std::string_view name, std::size_t maxLength,
                                   Presence presence) {
    const J* v = member(name, presence);
    if (!v) return std::nullopt;
    return checkText(*v, path(name), 0, maxLength);
  }

  std::optional<std::string> checkText(const J& v, const std::string& at, std::size_t minLength,
                                       std::size_t maxLength) {
    if (!v.is_string()) {
      checker_.must(at, textRule(minLength, maxLength));
      return std::nullopt;
    }
    const std::string_view s = jsonText(v);
    if (!checkTextValue(s, at, minLength, maxLength, checker_)) return std::nullopt;
    return std::string(s);
  }

  std::optional<double> number(std::string_view name, double min, double max, bool whole,
                               Presence presence) {
    const J* v = member(name, presence);
    if (!v) return std::nullopt;
    const auto d = numberOf(*v);
    if (!d) {
      checker_.must(path(name), numberRule(whole, min, max));
      return std::nullopt;
    }
    if (!checkNumberValue(*d, path(name), whole, min, max, checker_)) return std::nullopt;
    return d;
  }

  std::optional<bool> boolean(std::string_view name, Presence presence) {
    const J* v = member(name, presence);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->template get<bool>();
    checker_.must(path(name), "must be true or false");
    return std::nullopt;
  }

  template <class E>
  std::optional<E> choice(std::string_view name, std::optional<E> (*fromString)(std::string_view),
                          std::string_view allowed) {
    const J* v = member(name, Presence::Required);
    if (!v) return std::nullopt;
    if (v->is_string()) {
      if (auto e = fromString(jsonText(*v))) return e;
    }
    checker_.must(path(name), "must be one of " + std::string(allowed));
    return std::nullopt;
  }

  std::string path(std::string_view name) const { return childPath(path_, name); }
  Checker& checker() { return checker_; }

 private:
  const J& object_;
  std::string path_;
  Checker& checker_;
};

template <class J>
std::optional<Entry> readEntry(const J& v, const std::string& path, Checker& checker) {
  if (!v.is_object()) {
    checker.must(path, "must be an object");
    return std::nullopt;
  }
  const std::size_t before = checker.count();
  ObjectReader<J> r(v, path, checker);
  Entry e;
  const J* id = r.member("id", Presence::Required);
  if (id) {
    if (id->is_string() && isUuid(jsonText(*id))) {
      e.id = jsonText(*id);
    } else {
      checker.must(r.path("id"), kUuidRule);
    }
  }
  if (auto s = r.text("issuer", 2048, Presence::Required)) e.issuer = *s;
  if (auto s = r.text("account", 2048, Presence::Required)) e.account = *s;
  if (r.member("alias", Presence::Optional)) {
    if (auto s = r.text("alias", 100, Presence::Optional)) e.alias = *s;
  }
  if (const J* secret = r.member("secret", Presence::Required)) {
    if (!secret->is_string()) {
      checker.must(r.path("secret"), textRule(0, 1024));
    } else {
      e.secret = jsonText(*secret);
      checkSecretValue(e.secret, r.path("secret"), checker);
    }
  }
  const auto type = r.choice("type", &entryTypeFromString, "totp, hotp, steam");
  const auto algorithm = r.choice("algorithm", &entryAlgorithmFromString, "SHA1, SHA256, SHA512");
  const auto digits = r.number("digits", 5, 10, true, Presence::Required);
  const auto period = r.number("period", 1, 86400, true, Presence::Required);
  const auto counter = r.number("counter", 0, kMaxCounter, true, Presence::Required);
  if (type) e.type = *type;
  if (algorithm) e.algorithm = *algorithm;
  if (digits) e.digits = static_cast<int>(*digits);
  if (period) e.period = static_cast<int>(*period);
  if (counter) e.counter = static_cast<std::int64_t>(*counter);
  if (const J* created = r.member("created", Presence::Required)) {
    if (created->is_string() && isUtcDateTime(jsonText(*created))) {
      e.created = jsonText(*created);
    } else {
      checker.must(r.path("created"), kDateRule);
    }
  }
  if (auto s = r.text("note", 10000, Presence::Optional)) e.note = *s;
  if (const J* tags = r.member("tags", Presence::Optional)) {
    if (!tags->is_array()) {
      checker.must(r.path("tags"), "must be a list of at most 50 tags");
    } else {
      checkTagCount(tags->size(), r.path("tags"), checker);
      std::size_t i = 0;
      for (const auto& tag : *tags) {
        if (auto s = r.checkText(tag, indexPath(r.path("tags"), i), 1, 80)) e.tags.push_back(*s);
        ++i;
      }
    }
  }
  if (auto b = r.boolean("favorite", Presence::Optional)) e.favorite = *b;
  if (auto b = r.boolean("deleted", Presence::Optional)) e.deleted = *b;
  if (auto n = r.number("order", 0, kMaxWhole, true, Presence::Optional)) {
    e.order = static_cast<std::int64_t>(*n);
  }
  if (auto n = r.number("used", 0, kMaxWhole, true, Presence::Optional)) {
    e.used = static_cast<std::int64_t>(*n);
  }
  if (auto n = r.number("lastUsed", 0, HUGE_VAL, false, Presence::Optional)) e.lastUsed = *n;
  r.refuseUnknown({"id", "issuer", "account", "alias", "secret", "type", "algorithm", "digits",
                   "period", "counter", "created", "note", "tags", "favorite", "deleted",
                   "order", "used", "lastUsed"});
  if (type && algorithm && period) checkSteamRule(*type, *algorithm, *period, path, checker);
  if (checker.count() != before) return std::nullopt;
  return e;
}

template <class J>
std::optional<Prefs> readPrefs(const J& v, const std::string& path, Checker& checker) {
  if (!v.is_object()) {
    checker.must(path, "must be an object");
    return std::nullopt;
  }
  const std::size_t before = checker.count();
  ObjectReader<J> r(v, path, checker);
  Prefs p;
  if (auto t = r.choice("theme", &themeFromString, "light, dark")) p.theme = *t;
  if (auto b = r.boolean("hide", Presence::Required)) p.hide = *b;
  if (auto b = r.boolean("compact", Presence::Required)) p.compact = *b;
  if (auto b = r.boolean("showNext", Presence::Optional)) p.showNext = *b;
  if (auto s = r.choice("sort", &sortOrderFromString, "issuer, account, recent, frequent, custom")) {
    p.sort = *s;
  }
  if (auto n = r.number("autoLock", 5, 1800, true, Presence::Required)) {
    p.autoLock = static_cast<int>(*n);
  }
  r.refuseUnknown({"theme", "hide", "compact", "showNext", "sort", "autoLock"});
  if (checker.count() != before) return std::nullopt;
  return p;
}

template <class J>
VaultDocument readVault(const J& v) {
  Checker checker;
  VaultDocument doc;
  if (!v.is_object()) {
    checker.fail("", "The vault must be a JSON object");
    checker.raise();
  }
  ObjectReader<J> r(v, "", checker);
  if (const J* version = r.member("version", Presence::Required)) {
    const auto d = numberOf(*version);
    if (!d || *d != 1) checker.must("version", "must be 1");
  }
  if (const J* entries = r.member("entries", Presence::Required)) {
    if (!entries->is_array()) {
      checker.must("entries", "must be a list of at most 10000 accounts");
    } else {
      if (entries->size() > kMaxEntries) {
        // Refused whole: checking each of a million entries would only list more problems.
        checker.must("entries", kTooManyEntries);
        checker.raise();
      }
      doc.entries.reserve(entries->size());
      std::size_t i = 0;
      for (const auto& item : *entries) {
        if (auto e = readEntry(item, indexPath("entries", i), checker)) {
          doc.entries.push_back(std::move(*e));
        }
        ++i;
      }
    }
  }
  if (const J* prefs = r.member("prefs", Presence::Required)) {
    if (auto p = readPrefs(*prefs, "prefs", checker)) doc.prefs = *p;
  }
  r.refuseUnknown({"version", "entries", "prefs"});
  if (!checker.empty()) checker.raise();

  std::unordered_set<std::string_view> ids;
  ids.reserve(doc.entries.size());
  for (const auto& e : doc.entries) {
    if (!ids.insert(e.id).second) {
      raiseOne("entries", std::string(kDuplicateIdsMessage));
    }
  }
  return doc;
}

// The same checks on a document built in memory (the result of an operation), without a
// detour through JSON. Issues come in the order the JSON reader reports them.
void checkEntryValues(const Entry& e, const std::string& path, Checker& checker) {
  const auto at = [&](std::string_view name) { return childPath(path, name); };
  if (!isUuid(e.id)) checker.must(at("id"), kUuidRule);
  checkTextValue(e.issuer, at("issuer"), 0, 2048, checker);
  checkTextValue(e.account, at("account"), 0, 2048, checker);
  if (e.alias) checkTextValue(*e.alias, at("alias"), 0, 100, checker);
  checkSecretValue(e.secret, at("secret"), checker);
  const bool typeOk = entryTypeFromString(toString(e.type)) == e.type;
  const bool algorithmOk = entryAlgorithmFromString(toString(e.algorithm)) == e.algorithm;
  if (!typeOk) checker.must(at("type"), "must be one of totp, hotp, steam");
  if (!algorithmOk) checker.must(at("algorithm"), "must be one of SHA1, SHA256, SHA512");
  checkNumberValue(e.digits, at("digits"), true, 5, 10, checker);
  const bool periodOk = checkNumberValue(e.period, at("period"), true, 1, 86400, checker);
  checkNumberValue(static_cast<double>(e.counter), at("counter"), true, 0, kMaxCounter, checker);
  if (!isUtcDateTime(e.created)) checker.must(at("created"), kDateRule);
  checkTextValue(e.note, at("note"), 0, 10000, checker);
  checkTagCount(e.tags.size(), at("tags"), checker);
  for (std::size_t i = 0; i < e.tags.size(); ++i) {
    checkTextValue(e.tags[i], indexPath(at("tags"), i), 1, 80, checker);
  }
  checkNumberValue(static_cast<double>(e.order), at("order"), true, 0, kMaxWhole, checker);
  checkNumberValue(static_cast<double>(e.used), at("used"), true, 0, kMaxWhole, checker);
  checkNumberValue(e.lastUsed, at("lastUsed"), false, 0, HUGE_VAL, checker);
  if (typeOk && algorithmOk && periodOk) checkSteamRule(e.type, e.algorithm, e.period, path, checker);
}

void checkVaultValues(const VaultDocument& d) {
  Checker checker;
  if (d.version != 1) checker.must("version", "must be 1");
  if (d.entries.size() > kMaxEntries) {
    checker.must("entries", kTooManyEntries);
    checker.raise();
  }
  for (std::size_t i = 0; i < d.entries.size(); ++i) {
    checkEntryValues(d.entries[i], indexPath("entries", i), checker);
  }
  const Prefs& p = d.prefs;
  if (themeFromString(toString(p.theme)) != p.theme) {
    checker.must("prefs.theme", "must be one of light, dark");
  }
  if (sortOrderFromString(toString(p.sort)) != p.sort) {
    checker.must("prefs.sort", "must be one of issuer, account, recent, frequent, custom");
  }
  checkNumberValue(p.autoLock, "prefs.autoLock", true, 5, 1800, checker);
  if (!checker.empty()) checker.raise();
  std::unordered_set<std::string_view> ids;
  ids.reserve(d.entries.size());
  for (const auto& e : d.entries) {
    if (!ids.insert(e.id).second) raiseOne("entries", std::string(kDuplicateIdsMessage));
  }
}

// JSON text written directly, byte for byte what dumping toJson() gives: strings escaped
// as nlohmann does by default (UTF-8 kept, control characters as \uXXXX or their short
// forms), whole-valued lastUsed without a fraction.
template <class Out>
void appendString(Out& out, std::string_view s) {
  if (!isStrictUtf8(s)) throw std::invalid_argument("text that is not UTF-8 cannot be written");
  out += '"';
  // Runs that need no escape (nearly all of a vault) are copied whole.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
      }
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

template <class Out>
void appendMember(Out& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

template <class Out>
void appendEntry(Out& out, const Entry& e) {
  const auto text = [&](std::string_view name, std::string_view value) {
    appendMember(out, name);
    appendString(out, value);
    out += ',';
  };
  const auto number = [&](std::string_view name, std::int64_t value) {
    appendMember(out, name);
    out += std::to_string(value);
    out += ',';
  };
  const auto boolean = [&](std::string_view name, bool value) {
    appendMember(out, name);
    out += value ? "true," : "false,";
  };
  out += '{';
  text("id", e.id);
  text("issuer", e.issuer);
  text("account", e.account);
  if (e.alias) text("alias", *e.alias);
  text("secret", e.secret);
  text("type", toString(e.type));
  text("algorithm", toString(e.algorithm));
  number("digits", e.digits);
  number("period", e.period);
  number("counter", e.counter);
  text("created", e.created);
  text("note", e.note);
  appendMember(out, "tags");
  out += '[';
  for (std::size_t i = 0; i < e.tags.size(); ++i) {
    if (i > 0) out += ',';
    appendString(out, e.tags[i]);
  }
  out += "],";
  boolean("favorite", e.favorite);
  boolean("deleted", e.deleted);
  number("order", e.order);
  number("used", e.used);
  appendMember(out, "lastUsed");
  out += jsonNumber(e.lastUsed).dump();
  out += '}';
}

template <class J>
Entry readSingleEntry(const J& v) {
  Checker checker;
  auto e = readEntry(v, "", checker);
  if (!e) checker.raise();
  return std::move(*e);
}

std::string joinIssues(const std::vector<ValidationIssue>& issues, std::size_t total) {
  std::string text;
  const std::size_t shown = std::min(issues.size(), kMaxShownIssues);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += '\n';
    text += issues[i].message;
  }
  total = std::max(total, issues.size());
  if (total > shown) {
    text += "\n\u2026 and " + std::to_string(total - shown) + " more problems";
  }
  return text;
}

template <class T>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b) {
  return a == b;
}

}  // namespace

ValidationError::ValidationError(std::vector<ValidationIssue> issues, std::size_t total)
    : UserError(joinIssues(issues, total)), issues_(std::move(issues)) {}

std::string_view toString(Theme t) { return t == Theme::Dark ? "dark" : "light"; }

std::string_view toString(SortOrder s) {
  switch (s) {
    case SortOrder::Issuer: return "issuer";
    case SortOrder::Account: return "account";
    case SortOrder::Recent: return "recent";
    case SortOrder::Frequent: return "frequent";
    case SortOrder::Custom: return "custom";
  }
  return "issuer";
}

std::optional<Theme> themeFromString(std::string_view s) {
  for (auto t : {Theme::Light, Theme::Dark}) {
    if (toString(t) == s) return t;
  }
  return std::nullopt;
}

std::optional<SortOrder> sortOrderFromString(std::string_view s) {
  for (auto o : {SortOrder::Issuer, SortOrder::Account, SortOrder::Recent, SortOrder::Frequent,
                 SortOrder::Custom}) {
    if (toString(o) == s) return o;
  }
  return std::nullopt;
}

VaultDocument emptyVault() { return VaultDocument{}; }

VaultDocument parseVault(const nlohmann::json& value) { return readVault(value); }
VaultDocument parseVault(const nlohmann::ordered_json& value) { return readVault(value); }

VaultDocument parseVault(std::string_view jsonText) {
  // The text is a decrypted vault: the tree wipes every text of it when freed. The entries
  // are counted while the text is read, so that a document over the bound is refused before
  // a million entries are built.
  WipingJson value;
  const JsonListBound entries{"entries", kMaxEntries};
  try {
    value = parseBoundedJson<WipingJson>(jsonText, kVaultTooDeep, /*exceptions=*/false, &entries);
  } catch (const JsonListTooLong&) {
    raiseOne("entries", "entries " + std::string(kTooManyEntries));
  } catch (const UserError& e) {
    raiseOne("", e.what());
  }
  if (value.is_discarded()) {
    raiseOne("", "The vault is not valid JSON");
  }
  return readVault(value);
}

Entry parseEntry(const nlohmann::json& value) { return readSingleEntry(value); }
Entry parseEntry(const nlohmann::ordered_json& value) { return readSingleEntry(value); }

namespace {

template <class Json>
Json entryJson(const Entry& e, bool withSecret) {
  Json j = Json::object();
  j["id"] = e.id;
  j["issuer"] = e.issuer;
  j["account"] = e.account;
  if (e.alias) j["alias"] = *e.alias;
  if (withSecret) j["secret"] = e.secret;
  j["type"] = toString(e.type);
  j["algorithm"] = toString(e.algorithm);
  j["digits"] = e.digits;
  j["period"] = e.period;
  j["counter"] = e.counter;
  j["created"] = e.created;
  j["note"] = e.note;
  j["tags"] = e.tags;
  j["favorite"] = e.favorite;
  j["deleted"] = e.deleted;
  j["order"] = e.order;
  j["used"] = e.used;
  j["lastUsed"] = Json(jsonNumber(e.lastUsed));
  return j;
}

}  // namespace

nlohmann::ordered_json toJson(const Entry& e) {
  return entryJson<nlohmann::ordered_json>(e, true);
}

nlohmann::json entryView(const Entry& e) { return entryJson<nlohmann::json>(e, false); }

nlohmann::ordered_json toJson(const Prefs& p) {
  nlohmann::ordered_json j;
  j["theme"] = toString(p.theme);
  j["hide"] = p.hide;
  j["compact"] = p.compact;
  j["showNext"] = p.showNext;
  j["sort"] = toString(p.sort);
  j["autoLock"] = p.autoLock;
  return j;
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

namespace {

template <class Out>
void writeVault(const VaultDocument& document, Out& out) {
  // Room for every entry as written (escapes aside), so that the text rarely grows.
  std::size_t size = 160;
  for (const auto& e : document.entries) {
    size += 330 + e.issuer.size() + e.account.size() + e.secret.size() + e.note.size() +
            (e.alias ? e.alias->size() + 10 : 0);
    for (const auto& tag : e.tags) size += tag.size() + 3;
  }
  out.clear();
  out.reserve(size);
  out += "{\"version\":";
  out += std::to_string(document.version);
  out += ",\"entries\":[";
  for (std::size_t i = 0; i < document.entries.size(); ++i) {
    if (i > 0) out += ',';
    appendEntry(out, document.entries[i]);
  }
  out += "],\"prefs\":";
  out += toJson(document.prefs).dump();
  out += '}';
}

}  // namespace

std::string serializeVault(const VaultDocument& document) {
  std::string out;
  writeVault(document, out);
  return out;
}

void serializeVault(const VaultDocument& document, WipingString& out) { writeVault(document, out); }

void validateVault(const VaultDocument& document) { checkVaultValues(document); }

namespace {

// Whether every number of the partial entry is one that an Entry holds as it is.
bool numbersFit(const PartialEntry& p) {
  const auto fits = [](const std::optional<double>& d, double min, double max) {
    return !d || (isWhole(*d) && *d >= min && *d <= max);
  };
  return fits(p.digits, 5, 10) && fits(p.period, 1, 86400) && fits(p.counter, 0, kMaxCounter) &&
         fits(p.order, 0, kMaxWhole) && fits(p.used, 0, kMaxWhole) &&
         (!p.lastUsed || (std::isfinite(*p.lastUsed) && *p.lastUsed >= 0));
}

Entry makeEntryThroughJson(const PartialEntry& partial,
                           std::chrono::system_clock::time_point now) {
  nlohmann::json j = nlohmann::json::object();
  if (partial.id) j["id"] = *partial.id;
  if (partial.issuer) j["issuer"] = *partial.issuer;
  if (partial.account) j["account"] = *partial.account;
  if (partial.alias) j["alias"] = *partial.alias;
  if (partial.secret) j["secret"] = *partial.secret;
  if (partial.type) j["type"] = toString(*partial.type);
  if (partial.algorithm) j["algorithm"] = toString(*partial.algorithm);
  if (partial.digits) j["digits"] = *partial.digits;
  if (partial.period) j["period"] = *partial.period;
  if (partial.counter) j["counter"] = *partial.counter;
  if (partial.created) j["created"] = *partial.created;
  if (partial.note) j["note"] = *partial.note;
  if (partial.tags) j["tags"] = *partial.tags;
  if (partial.favorite) j["favorite"] = *partial.favorite;
  if (partial.deleted) j["deleted"] = *partial.deleted;
  if (partial.order) j["order"] = *partial.order;
  if (partial.used) j["used"] = *partial.used;
  if (partial.lastUsed) j["lastUsed"] = *partial.lastUsed;
  return makeEntry(j, now);
}

}  // namespace

Entry makeEntry(const PartialEntry& partial, std::chrono::system_clock::time_point now) {
  // A number out of its bounds is refused in the words the JSON reader uses for it.
  if (!numbersFit(partial)) return makeEntryThroughJson(partial, now);
  const auto checked = checkSecret(partial.secret ? *partial.secret : std::string());
  if (!checked.ok) throw UserError(checked.why);
  Entry e;
  e.id = partial.id ? *partial.id : newUuid();
  e.issuer = partial.issuer.value_or(std::string());
  e.account = partial.account.value_or(std::string());
  e.alias = partial.alias;
  e.secret = encodeBase32(decodeBase32(checked.payload));
  e.type = partial.type.value_or(EntryType::Totp);
  e.algorithm = partial.algorithm.value_or(EntryAlgorithm::Sha1);
  e.digits = static_cast<int>(partial.digits.value_or(6));
  e.period = static_cast<int>(partial.period.value_or(30));
  e.counter = static_cast<std::int64_t>(partial.counter.value_or(0));
  e.created = partial.created ? *partial.created : formatUtcMillis(now);
  e.note = partial.note.value_or(std::string());
  if (partial.tags) e.tags = *partial.tags;
  e.favorite = partial.favorite.value_or(false);
  e.deleted = partial.deleted.value_or(false);
  e.order = static_cast<std::int64_t>(partial.order.value_or(0));
  e.used = static_cast<std::int64_t>(partial.used.value_or(0));
  e.lastUsed = partial.lastUsed.value_or(0) + 0.0;  // no negative zero
  validateEntry(e);
  return e;
}

void validateEntry(const Entry& entry) {
  Checker checker;
  checkEntryValues(entry, "", checker);
  if (!checker.empty()) checker.raise();
}

Entry makeEntry(const nlohmann::json& partial, std::chrono::system_clock::time_point now) {
  if (!partial.is_object()) raiseOne("", "The account must be an object");
  std::string secret;
  if (auto it = partial.find("secret"); it != partial.end()) {
    if (!it->is_string()) {
      raiseOne("secret", "secret must be text of at most 1024 characters");
    }
    secret = it->get<std::string>();
  }
  const auto checked = checkSecret(secret);
  if (!checked.ok) throw UserError(checked.why);

  nlohmann::json j = {
      {"id", newUuid()},  {"created", formatUtcMillis(now)},
      {"issuer", ""},     {"account", ""},
      {"type", "totp"},   {"algorithm", "SHA1"},
      {"digits", 6},      {"period", 30},
      {"counter", 0},
  };
  for (auto it = partial.begin(); it != partial.end(); ++it) j[it.key()] = it.value();
  j["secret"] = canonicalSecret(secret);
  return readSingleEntry(j);
}

void wipeEntry(Entry& e) noexcept {
  wipeString(e.secret);
  wipeString(e.issuer);
  wipeString(e.account);
  wipeString(e.note);
  if (e.alias) wipeString(*e.alias);
  for (auto& tag : e.tags) wipeString(tag);
}

bool sameSecret(const Entry& a, const Entry& b) {
  return a.secret == b.secret && a.type == b.type && a.algorithm == b.algorithm &&
         a.digits == b.digits && a.period == b.period;
}

bool sameSecret(const PartialEntry& a, const PartialEntry& b) {
  return sameOptional(a.secret, b.secret) && sameOptional(a.type, b.type) &&
         sameOptional(a.algorithm, b.algorithm) && sameOptional(a.digits, b.digits) &&
         sameOptional(a.period, b.period);
}

std::string newUuid() {
  // Drawn from the random source in batches: an import makes thousands of ids, and one call
  // per id cost more than the rest of making the entry. A forked child draws its own.
  struct Pool {
    std::array<unsigned char, 16 * 256> bytes{};
    std::size_t used = bytes.size();
    pid_t owner = 0;
  };
  thread_local Pool pool;
  if (pool.used == pool.bytes.size() || pool.owner != ::getpid()) {
    if (RAND_bytes(pool.bytes.data(), static_cast<int>(pool.bytes.size())) != 1) {
      throw std::runtime_error("secure random source failed");
    }
    pool.used = 0;
    pool.owner = ::getpid();
  }
  std::array<unsigned char, 16> b{};
  std::copy_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), b.size(), b.begin());
  pool.used += b.size();
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

bool isUuid(std::string_view s) {
  if (s == "00000000-0000-0000-0000-000000000000" ||
      s == "ffffffff-ffff-ffff-ffff-ffffffffffff") {
    return true;
  }
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !isHex(s[i])) return false;
  }
  const char version = s[14];
  const char variant = s[19];
  return version >= '1' && version <= '8' &&
         std::string_view("89abAB").find(variant) != std::string_view::npos;
}

bool isUtcDateTime(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.f+]Z
  if (s.size() < 20) return false;
  if (!digitsAt(s, 0, 4) || s[4] != '-' || !digitsAt(s, 5, 2) || s[7] != '-' ||
      !digitsAt(s, 8, 2) || s[10] != 'T' || !digitsAt(s, 11, 2) || s[13] != ':' ||
      !digitsAt(s, 14, 2) || s[16] != ':' || !digitsAt(s, 17, 2)) {
    return false;
  }
  std::size_t pos = 19;
  if (s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return false;
  }
  if (pos + 1 != s.size() || s[pos] != 'Z') return false;

  const int year = numberAt(s, 0, 4);
  const int month = numberAt(s, 5, 2);
  const int day = numberAt(s, 8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int monthDays = kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  if (day > monthDays) return false;
  return numberAt(s, 11, 2) <= 23 && numberAt(s, 14, 2) <= 59 && numberAt(s, 17, 2) <= 59;
}

std::string formatUtcMillis(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ms - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()),
                static_cast<int>(hms.subseconds().count()));
  return buf;
}

}  // namespace qiro
