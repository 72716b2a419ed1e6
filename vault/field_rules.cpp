#include "vault/field_rules.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "base/text.h"
#include "otp/base32.h"

namespace qiro {
namespace {

namespace msg = rule_messages;

std::string textRule(double minLength, double maxLength) {
  const auto shown = [](double d) { return std::to_string(static_cast<std::int64_t>(d)); };
  if (minLength > 0)
    return "must be text of " + shown(minLength) + " to " + shown(maxLength) + " characters";
  return "must be text of at most " + shown(maxLength) + " characters";
}

std::string numberRule(bool whole, double min, double max) {
  const std::string kind = whole ? "a whole number" : "a number";
  const auto shown = [](double d) { return std::to_string(static_cast<std::int64_t>(d)); };
  if (max >= kMaxWhole) return "must be " + kind + " of " + shown(min) + " or more";
  return "must be " + kind + " from " + shown(min) + " to " + shown(max);
}

// The values of an enumeration, in declaration order (the argument only picks the type).
constexpr std::array<EntryType, 3> choices(EntryType) {
  return {EntryType::Totp, EntryType::Hotp, EntryType::Steam};
}
constexpr std::array<EntryAlgorithm, 3> choices(EntryAlgorithm) {
  return {EntryAlgorithm::Sha1, EntryAlgorithm::Sha256, EntryAlgorithm::Sha512};
}
constexpr std::array<Theme, 2> choices(Theme) { return {Theme::Light, Theme::Dark}; }
constexpr std::array<SortOrder, 5> choices(SortOrder) {
  return {SortOrder::Issuer, SortOrder::Account, SortOrder::Recent, SortOrder::Frequent,
          SortOrder::Custom};
}

template <class E>
std::optional<E> choiceOf(std::string_view text) {
  for (E e : choices(E{})) {
    if (toString(e) == text) return e;
  }
  return std::nullopt;
}

template <class R>
struct Field {
  std::string_view name;
  FieldKind kind;
  Presence presence;
  FieldMember<R> member;
  double min = 0;
  double max = 0;
  FieldStart start = {};
};

template <class R>
std::vector<FieldRule<R>> makeRules(std::initializer_list<Field<R>> fields) {
  std::vector<FieldRule<R>> rules;
  for (const Field<R>& f : fields) {
    FieldRule<R> rule{};
    rule.name = f.name;
    rule.kind = f.kind;
    rule.presence = f.presence;
    rule.min = f.min;
    rule.max = f.max;
    rule.member = f.member;
    rule.start = f.start;
    switch (f.kind) {
      case FieldKind::Id:
        rule.broken = "must be a UUID (8-4-4-4-12 hexadecimal digits)";
        break;
      case FieldKind::Date:
        rule.broken = "must be a UTC date and time like 2024-01-31T12:00:00.000Z";
        break;
      case FieldKind::Text:
      case FieldKind::Secret:
        rule.broken = textRule(f.min, f.max);
        break;
      case FieldKind::Whole:
      case FieldKind::Number:
        rule.broken = numberRule(f.kind == FieldKind::Whole, f.min, f.max);
        break;
      case FieldKind::Tags:
        rule.broken = "must be a list of at most " + std::to_string(kMaxTags) + " tags";
        break;
      case FieldKind::Flag:
        rule.broken = "must be true or false";
        break;
      case FieldKind::Choice:
        std::visit(
            [&rule](auto member) {
              using T = std::remove_cvref_t<decltype(std::declval<R&>().*member)>;
              if constexpr (std::is_enum_v<T>) {
                rule.isChoice = [](std::string_view text) { return choiceOf<T>(text).has_value(); };
                std::string allowed;
                for (T e : choices(T{})) {
                  allowed += allowed.empty() ? "" : ", ";
                  allowed += toString(e);
                }
                rule.broken = "must be one of " + allowed;
              }
            },
            f.member);
        break;
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// A stored value as the page's script would write it: enumerations by name, numbers as
// doubles, the rest as they are.
template <class R>
Verdict judgeMember(const FieldRule<R>& rule, const R& record, bool& absent) {
  absent = false;
  return std::visit(
      [&](auto member) -> Verdict {
        const auto& value = record.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return judgeText(rule, value);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          absent = !value;
          return value ? judgeText(rule, *value) : Verdict::Ok;
        } else if constexpr (std::is_enum_v<T>) {
          return choiceOf<T>(toString(value)) == value ? Verdict::Ok : Verdict::Broken;
        } else if constexpr (std::is_same_v<T, bool> ||
                             std::is_same_v<T, std::vector<std::string>>) {
          return Verdict::Ok;  // flags are always right; tags are judged item by item
        } else {
          return judgeNumber(rule, static_cast<double>(value));
        }
      },
      rule.member);
}

template <class R>
void checkValues(const std::vector<FieldRule<R>>& rules, const R& record, const std::string& path,
                 Checker& checker, std::vector<Verdict>* verdicts, std::span<const bool> refused) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& rule = rules[i];
    bool absent = false;
    const Verdict verdict =
        i < refused.size() && refused[i] ? Verdict::Broken : judgeMember(rule, record, absent);
    if (verdicts) verdicts->push_back(verdict);
    if (absent) continue;
    if (verdict != Verdict::Ok) report(rule, verdict, childPath(path, rule.name), checker);
    if constexpr (std::is_same_v<R, Entry>) {
      if (rule.kind != FieldKind::Tags) continue;
      const std::string at = childPath(path, rule.name);
      if (record.tags.size() > kMaxTags) checker.must(at, msg::kTooManyTags);
      for (std::size_t t = 0; t < record.tags.size(); ++t) {
        const Verdict tag = judgeText(tagRule(), record.tags[t]);
        if (tag != Verdict::Ok) report(tagRule(), tag, indexPath(at, t), checker);
      }
    }
  }
}

}  // namespace

const std::vector<FieldRule<Entry>>& entryRules() {
  using enum FieldKind;
  using enum Presence;
  static const auto rules = makeRules<Entry>({
      {"id", Id, Required, &Entry::id},
      {"issuer", Text, Required, &Entry::issuer, 0, 2048},
      {"account", Text, Required, &Entry::account, 0, 2048},
      {"alias", Text, Optional, &Entry::alias, 0, 100},
      {"secret", Secret, Required, &Entry::secret, 0, 1024},
      {"type", Choice, Required, &Entry::type, 0, 0, "totp"},
      {"algorithm", Choice, Required, &Entry::algorithm, 0, 0, "SHA1"},
      {"digits", Whole, Required, &Entry::digits, 5, 10, 6.0},
      {"period", Whole, Required, &Entry::period, 1, 86400, 30.0},
      {"counter", Whole, Required, &Entry::counter, 0, kMaxCounter, 0.0},
      {"created", Date, Required, &Entry::created},
      {"note", Text, Optional, &Entry::note, 0, 10000},
      {"tags", Tags, Optional, &Entry::tags},
      {"favorite", Flag, Optional, &Entry::favorite},
      {"deleted", Flag, Optional, &Entry::deleted},
      {"order", Whole, Optional, &Entry::order, 0, static_cast<double>(kMaxWhole)},
      {"used", Whole, Optional, &Entry::used, 0, static_cast<double>(kMaxWhole)},
      {"lastUsed", Number, Optional, &Entry::lastUsed, 0, HUGE_VAL},
  });
  if (rules.size() != kEntryFields) throw std::logic_error("kEntryFields is out of date");
  return rules;
}

const std::vector<FieldRule<Prefs>>& prefsRules() {
  using enum FieldKind;
  using enum Presence;
  static const auto rules = makeRules<Prefs>({
      {"theme", Choice, Required, &Prefs::theme},
      {"hide", Flag, Required, &Prefs::hide},
      {"compact", Flag, Required, &Prefs::compact},
      {"showNext", Flag, Optional, &Prefs::showNext},
      {"sort", Choice, Required, &Prefs::sort},
      {"autoLock", Whole, Required, &Prefs::autoLock, 5, 1800},
  });
  return rules;
}

const FieldCheck& tagRule() {
  static const FieldCheck rule = [] {
    FieldCheck c;
    c.name = "tags";
    c.kind = FieldKind::Text;
    c.presence = Presence::Required;
    c.min = 1;
    c.max = 80;
    c.broken = textRule(c.min, c.max);
    return c;
  }();
  return rule;
}

const FieldRule<Entry>& entryRule(std::string_view name) {
  for (const auto& rule : entryRules()) {
    if (rule.name == name) return rule;
  }
  throw std::logic_error("no such entry field");
}

std::size_t ruleIndex(const FieldRule<Entry>& rule) {
  return static_cast<std::size_t>(&rule - entryRules().data());
}

const Entry& entryStart() {
  static const Entry start = [] {
    Entry e;
    for (const auto& rule : entryRules()) {
      if (const auto* number = std::get_if<double>(&rule.start)) storeNumber(rule, e, *number);
      if (const auto* text = std::get_if<std::string_view>(&rule.start)) storeText(rule, e, *text);
    }
    return e;
  }();
  return start;
}

namespace {

// Most texts are ASCII, which is valid UTF-8 as long in UTF-16 units as in bytes: found a
// word at a time, where UTF-8 is checked and counted a character at a time.
bool isAscii(std::string_view s) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, sizeof word);
    seen |= word;
  }
  for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
  return (seen & 0x8080808080808080ULL) == 0;
}

}  // namespace

Verdict judgeText(const FieldCheck& rule, std::string_view s) {
  switch (rule.kind) {
    case FieldKind::Id:
      return isUuid(s) ? Verdict::Ok : Verdict::Broken;
    case FieldKind::Date:
      return isUtcDateTime(s) ? Verdict::Ok : Verdict::Broken;
    case FieldKind::Choice:
      return rule.isChoice(s) ? Verdict::Ok : Verdict::Broken;
    case FieldKind::Text:
    case FieldKind::Secret: {
      const bool ascii = isAscii(s);
      if (!ascii && !isStrictUtf8(s)) return Verdict::NotUnicode;
      const auto length = static_cast<double>(ascii ? s.size() : utf16Length(s));
      if (length < rule.min || length > rule.max) return Verdict::Broken;
      if (rule.kind == FieldKind::Secret && !isCanonicalSecret(s)) return Verdict::NotCanonical;
      return Verdict::Ok;
    }
    default:
      return Verdict::Broken;
  }
}

Verdict judgeNumber(const FieldCheck& rule, double d) {
  if (rule.kind != FieldKind::Whole && rule.kind != FieldKind::Number) return Verdict::Broken;
  const bool whole = rule.kind == FieldKind::Whole;
  return std::isfinite(d) && (!whole || isWhole(d)) && d >= rule.min && d <= rule.max
             ? Verdict::Ok
             : Verdict::Broken;
}

bool report(const FieldCheck& rule, Verdict verdict, const std::string& at, Checker& checker) {
  switch (verdict) {
    case Verdict::Ok:
      return true;
    case Verdict::Broken:
      checker.must(at, rule.broken);
      break;
    case Verdict::NotUnicode:
      checker.must(at, msg::kNotUnicode);
      break;
    case Verdict::NotCanonical:
      checker.own(at, msg::kSecret);
      break;
  }
  return false;
}

void checkSteamRule(const Entry& e, const std::string& path, Checker& checker) {
  if (e.type == EntryType::Steam &&
      (e.algorithm != kSteamCode.algorithm || e.period != kSteamCode.period)) {
    checker.own(path, msg::kSteam);
  }
}

bool isWhole(double d) {
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxWhole;
}

std::string childPath(const std::string& parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string p;
  p.reserve(parent.size() + 1 + name.size());
  p += parent;
  p += '.';
  p += name;
  return p;
}

std::string indexPath(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

std::string shownKey(std::string_view key) {
  constexpr std::size_t kMax = 40;
  if (key.size() <= kMax && isStrictUtf8(key)) return std::string(key);
  std::string cut(key.substr(0, kMax));
  while (!cut.empty() && !isStrictUtf8(cut)) cut.pop_back();
  return cut + "\u2026";
}

template <class R>
void storeText(const FieldRule<R>& rule, R& record, std::string_view text) {
  std::visit(
      [&](auto member) {
        auto& value = record.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string> ||
                      std::is_same_v<T, std::optional<std::string>>) {
          value = std::string(text);
        } else if constexpr (std::is_enum_v<T>) {
          if (auto choice = choiceOf<T>(text)) value = *choice;
        }
      },
      rule.member);
}

template <class R>
void storeNumber(const FieldRule<R>& rule, R& record, double number) {
  std::visit(
      [&](auto member) {
        auto& value = record.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, double>) {
          value = number;
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int64_t>) {
          value = static_cast<T>(number);
        }
      },
      rule.member);
}

template <class R>
void storeFlag(const FieldRule<R>& rule, R& record, bool flag) {
  if (auto member = std::get_if<bool R::*>(&rule.member)) record.** member = flag;
}

template void storeText(const FieldRule<Entry>&, Entry&, std::string_view);
template void storeText(const FieldRule<Prefs>&, Prefs&, std::string_view);
template void storeNumber(const FieldRule<Entry>&, Entry&, double);
template void storeNumber(const FieldRule<Prefs>&, Prefs&, double);
template void storeFlag(const FieldRule<Entry>&, Entry&, bool);
template void storeFlag(const FieldRule<Prefs>&, Prefs&, bool);

void checkEntryValues(const Entry& e, const std::string& path, Checker& checker,
                      std::span<const bool> refused) {
  static const std::array<std::size_t, 3> steamFields = {ruleIndex(entryRule("type")),
                                                         ruleIndex(entryRule("algorithm")),
                                                         ruleIndex(entryRule("period"))};
  std::vector<Verdict> verdicts;
  verdicts.reserve(entryRules().size());
  checkValues(entryRules(), e, path, checker, &verdicts, refused);
  for (std::size_t i : steamFields) {
    if (verdicts[i] != Verdict::Ok) return;
  }
  checkSteamRule(e, path, checker);
}

void checkPrefsValues(const Prefs& p, const std::string& path, Checker& checker) {
  checkValues(prefsRules(), p, path, checker, nullptr, {});
}

}  // namespace qiro
