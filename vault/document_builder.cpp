#include "vault/document_builder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "vault/checker.h"
#include "vault/field_rules.h"

namespace qiro {
namespace {

namespace msg = rule_messages;

enum class Kind : std::uint8_t { Text, Number, Flag, Null, Object, Array };

// The names of the unknown fields of one object, kept in one wiping buffer.
class FieldNames {
 public:
  void add(std::string_view name) {
    spans_.emplace_back(text_.size(), name.size());
    text_.append(name);
  }
  void clear() {
    text_.clear();
    spans_.clear();
  }
  [[nodiscard]] bool empty() const { return spans_.empty(); }
  // Each name once, in byte order.
  [[nodiscard]] std::vector<std::string_view> listed() const {
    std::vector<std::string_view> names;
    names.reserve(spans_.size());
    for (auto [at, size] : spans_) names.emplace_back(text_.data() + at, size);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }

 private:
  WipingString text_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// Names past what the checker keeps are only counted: a hostile object may have a million.
void listUnknown(const std::vector<std::string_view>& names, const std::string& at, Checker& out) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!out.keepsMore()) {
      out.countOnly(names.size() - i);
      return;
    }
    out.must(childPath(at, shownKey(names[i])), msg::kUnknown);
  }
}

// One object read against its rules: the value of each field as it arrives (the last one
// when a name comes twice), then every failed check at its end.
template <class R>
class RecordReader {
 public:
  explicit RecordReader(const std::vector<FieldRule<R>>& rules)
      : rules_(rules), states_(rules.size()) {}
  ~RecordReader() { forget(); }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  void start() {
    forget();
    value_ = R{};
    std::fill(states_.begin(), states_.end(), FieldState{});
    unknowns_.clear();
    next_ = 0;
    clearTags();
  }

  // The rule whose value comes next; nullptr for an unknown field (its value is skipped).
  const FieldRule<R>* key(std::string_view name) {
    std::size_t i = next_;  // fields mostly come in their written order
    if (i >= rules_.size() || rules_[i].name != name) {
      i = 0;
      while (i < rules_.size() && rules_[i].name != name) ++i;
      if (i == rules_.size()) {
        unknowns_.add(name);
        return nullptr;
      }
    }
    next_ = i + 1;
    states_[i] = FieldState{true, Verdict::Ok};
    if (rules_[i].kind == FieldKind::Tags) clearTags();
    return &rules_[i];
  }

  // A field's value; true when it is a list of tags whose items follow.
  bool value(const FieldRule<R>* rule, Kind kind, std::string_view text, double number, bool flag) {
    if (!rule) return false;
    Verdict& verdict = states_[static_cast<std::size_t>(rule - rules_.data())].verdict;
    switch (kind) {
      case Kind::Text:
        verdict = judgeText(*rule, text);
        if (verdict == Verdict::Ok) storeText(*rule, value_, text);
        return false;
      case Kind::Number:
        verdict = judgeNumber(*rule, number);
        if (verdict == Verdict::Ok) storeNumber(*rule, value_, number);
        return false;
      case Kind::Flag:
        verdict = rule->kind == FieldKind::Flag ? Verdict::Ok : Verdict::Broken;
        if (verdict == Verdict::Ok) storeFlag(*rule, value_, flag);
        return false;
      case Kind::Array:
        if (rule->kind == FieldKind::Tags) return true;
        verdict = Verdict::Broken;
        return false;
      case Kind::Null:
      case Kind::Object:
        verdict = Verdict::Broken;
        return false;
    }
    return false;
  }

  // One item of the tags list.
  void tag(Kind kind, std::string_view text) {
    const std::size_t index = tagCount_++;
    const Verdict verdict = kind == Kind::Text ? judgeText(tagRule(), text) : Verdict::Broken;
    if (verdict == Verdict::Ok) {
      // Past the bound the entry is refused, so its tags need not be kept.
      if constexpr (std::is_same_v<R, Entry>) {
        if (tagCount_ <= kMaxTags) value_.tags.emplace_back(text);
      }
    } else if (tagIssues_.size() < kMaxKeptIssues) {
      tagIssues_.emplace_back(index, verdict);
    } else {
      ++tagIssuesOnlyCounted_;
    }
  }

  // Lists every failed check of the object at `path` (built only when one failed).
  template <class Path>
  bool finish(const Path& path, Checker& out) {
    if (clean()) return true;
    const std::string at = path();
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      const FieldRule<R>& rule = rules_[i];
      const FieldState& state = states_[i];
      if (!state.present) {
        if (rule.presence == Presence::Required) out.must(childPath(at, rule.name), msg::kRequired);
        continue;
      }
      if (!report(rule, state.verdict, childPath(at, rule.name), out)) continue;
      if (rule.kind == FieldKind::Tags) {
        const std::string tags = childPath(at, rule.name);
        if (tagCount_ > kMaxTags) out.must(tags, msg::kTooManyTags);
        for (auto [index, verdict] : tagIssues_)
          report(tagRule(), verdict, indexPath(tags, index), out);
        out.countOnly(tagIssuesOnlyCounted_);
      }
    }
    listUnknown(unknowns_.listed(), at, out);
    if constexpr (std::is_same_v<R, Entry>) {
      if (steamRuleApplies()) checkSteamRule(value_, at, out);
    }
    return false;
  }

  R take() { return std::move(value_); }

 private:
  struct FieldState {
    bool present = false;
    Verdict verdict = Verdict::Ok;
  };

  bool clean() const {
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      if (states_[i].present ? states_[i].verdict != Verdict::Ok
                             : rules_[i].presence == Presence::Required) {
        return false;
      }
    }
    if (tagCount_ > kMaxTags || !tagIssues_.empty() || !unknowns_.empty()) return false;
    if constexpr (std::is_same_v<R, Entry>) {
      if (steamRuleApplies()) {
        Checker steam;
        checkSteamRule(value_, "", steam);
        return steam.empty();
      }
    }
    return true;
  }

  bool steamRuleApplies() const {
    if constexpr (std::is_same_v<R, Entry>) {
      static const std::array<std::size_t, 3> fields = {ruleIndex(entryRule("type")),
                                                        ruleIndex(entryRule("algorithm")),
                                                        ruleIndex(entryRule("period"))};
      return std::all_of(fields.begin(), fields.end(), [this](std::size_t i) {
        return states_[i].present && states_[i].verdict == Verdict::Ok;
      });
    } else {
      return false;
    }
  }

  void clearTags() {
    if constexpr (std::is_same_v<R, Entry>) {
      for (auto& tag : value_.tags) wipeString(tag);
      value_.tags.clear();
    }
    tagCount_ = 0;
    tagIssues_.clear();
    tagIssuesOnlyCounted_ = 0;
  }

  void forget() noexcept {
    if constexpr (std::is_same_v<R, Entry>) wipeEntry(value_);
  }

  const std::vector<FieldRule<R>>& rules_;
  R value_{};
  std::vector<FieldState> states_;
  FieldNames unknowns_;
  std::size_t next_ = 0;
  std::size_t tagCount_ = 0;
  std::vector<std::pair<std::size_t, Verdict>> tagIssues_;
  std::size_t tagIssuesOnlyCounted_ = 0;
};

enum class Frame : std::uint8_t { Document, Entries, Entry, Tags, Prefs };
enum class Member : std::uint8_t { Version, Entries, Prefs, Unknown };
enum class Seen : std::uint8_t { Absent, Wrong, Read };

}  // namespace

struct DocumentBuilder::State {
  ~State() {
    for (auto& e : entries) wipeEntry(e);
  }

  std::vector<Frame> frames;
  std::size_t skipping = 0;  // depth inside a value that is not read
  bool rootObject = false;

  Member member = Member::Unknown;  // of the document, whose value comes next
  Seen version = Seen::Absent;
  bool versionOk = false;
  Seen entriesSeen = Seen::Absent;
  // Grown without reserving: a wiping allocator, so a move to a larger block leaves no copy.
  std::vector<Entry, WipingAllocator<Entry>> entries;
  std::size_t index = 0;
  Checker entriesChecker;
  Seen prefsSeen = Seen::Absent;
  std::optional<Prefs> prefs;
  Checker prefsChecker;
  FieldNames unknowns;

  RecordReader<Entry> entry{entryRules()};
  const FieldRule<Entry>* entryField = nullptr;
  RecordReader<Prefs> prefsRecord{prefsRules()};
  const FieldRule<Prefs>* prefsField = nullptr;

  // A value where the top frame expects one; true when a container that starts here is read.
  bool value(Kind kind, std::string_view text = {}, double number = 0, bool flag = false) {
    if (frames.empty()) {
      rootObject = kind == Kind::Object;
      if (rootObject) frames.push_back(Frame::Document);
      return rootObject;
    }
    switch (frames.back()) {
      case Frame::Document:
        return documentMember(kind, number);
      case Frame::Entries: {
        const std::size_t at = index++;
        if (at >= kMaxEntries) tooManyEntries();
        if (kind == Kind::Object) {
          entry.start();
          frames.push_back(Frame::Entry);
          return true;
        }
        entriesChecker.must(indexPath("entries", at), msg::kObject);
        return false;
      }
      case Frame::Entry:
        if (entry.value(entryField, kind, text, number, flag)) {
          frames.push_back(Frame::Tags);
          return true;
        }
        return false;
      case Frame::Tags:
        entry.tag(kind, text);
        return false;
      case Frame::Prefs:
        return prefsRecord.value(prefsField, kind, text, number, flag);
    }
    return false;
  }

  bool documentMember(Kind kind, double number) {
    switch (member) {
      case Member::Version:
        version = Seen::Read;
        versionOk = kind == Kind::Number && number == 1;
        return false;
      case Member::Entries:
        for (auto& e : entries) wipeEntry(e);
        entries.clear();
        entriesChecker = Checker();
        index = 0;
        entriesSeen = kind == Kind::Array ? Seen::Read : Seen::Wrong;
        if (kind == Kind::Array) frames.push_back(Frame::Entries);
        return kind == Kind::Array;
      case Member::Prefs:
        prefs.reset();
        prefsChecker = Checker();
        prefsSeen = kind == Kind::Object ? Seen::Read : Seen::Wrong;
        if (kind == Kind::Object) {
          prefsRecord.start();
          frames.push_back(Frame::Prefs);
        }
        return kind == Kind::Object;
      case Member::Unknown:
        return false;
    }
    return false;
  }

  void key(std::string_view name) {
    switch (frames.back()) {
      case Frame::Document:
        member = name == "version"   ? Member::Version
                 : name == "entries" ? Member::Entries
                 : name == "prefs"   ? Member::Prefs
                                     : Member::Unknown;
        if (member == Member::Unknown) unknowns.add(name);
        break;
      case Frame::Entry:
        entryField = entry.key(name);
        break;
      case Frame::Prefs:
        prefsField = prefsRecord.key(name);
        break;
      case Frame::Entries:
      case Frame::Tags:
        break;
    }
  }

  void end() {
    const Frame frame = frames.back();
    frames.pop_back();
    if (frame == Frame::Entry) {
      const std::size_t at = index - 1;
      if (entry.finish([at] { return indexPath("entries", at); }, entriesChecker)) {
        entries.push_back(entry.take());
      }
    } else if (frame == Frame::Prefs) {
      if (prefsRecord.finish([] { return std::string("prefs"); }, prefsChecker)) {
        prefs = prefsRecord.take();
      }
    }
  }

  // A list past the bound is refused whole, after the version's check: checking each of a
  // million entries would only list more problems. (The text reader stops at the bound as it
  // reads, before any of this.)
  [[noreturn]] void tooManyEntries() const {
    Checker checker;
    checkVersion(checker);
    checker.must("entries", msg::kTooManyEntries);
    checker.raise();
  }

  void checkVersion(Checker& checker) const {
    if (version == Seen::Absent) {
      checker.must("version", msg::kRequired);
    } else if (!versionOk) {
      checker.must("version", msg::kVersion);
    }
  }
};

DocumentBuilder::DocumentBuilder() : s_(std::make_unique<State>()) {}

DocumentBuilder::~DocumentBuilder() = default;

void DocumentBuilder::beginObject() {
  if (s_->skipping > 0 || !s_->value(Kind::Object)) ++s_->skipping;
}

void DocumentBuilder::beginArray() {
  if (s_->skipping > 0 || !s_->value(Kind::Array)) ++s_->skipping;
}

void DocumentBuilder::endObject() {
  if (s_->skipping > 0) {
    --s_->skipping;
  } else {
    s_->end();
  }
}

void DocumentBuilder::endArray() { endObject(); }

void DocumentBuilder::key(std::string_view name) {
  if (s_->skipping == 0) s_->key(name);
}

void DocumentBuilder::text(std::string_view value) {
  if (s_->skipping == 0) s_->value(Kind::Text, value);
}

void DocumentBuilder::number(double value) {
  if (s_->skipping == 0) s_->value(Kind::Number, {}, value);
}

void DocumentBuilder::boolean(bool value) {
  if (s_->skipping == 0) s_->value(Kind::Flag, {}, 0, value);
}

void DocumentBuilder::null() {
  if (s_->skipping == 0) s_->value(Kind::Null);
}

VaultDocument DocumentBuilder::document() {
  State& s = *s_;
  if (!s.rootObject) raiseOne("", std::string(msg::kVaultObject));
  Checker checker;
  s.checkVersion(checker);
  if (s.entriesSeen == Seen::Absent) checker.must("entries", msg::kRequired);
  if (s.entriesSeen == Seen::Wrong) checker.must("entries", msg::kEntriesList);
  checker.absorb(std::move(s.entriesChecker));
  if (s.prefsSeen == Seen::Absent) checker.must("prefs", msg::kRequired);
  if (s.prefsSeen == Seen::Wrong) checker.must("prefs", msg::kObject);
  checker.absorb(std::move(s.prefsChecker));
  listUnknown(s.unknowns.listed(), "", checker);
  if (!checker.empty()) checker.raise();

  std::unordered_set<std::string_view> ids;
  ids.reserve(s.entries.size());
  for (const auto& e : s.entries) {
    if (!ids.insert(e.id).second) raiseOne("entries", std::string(msg::kDuplicateIds));
  }
  VaultDocument document;
  document.entries.reserve(s.entries.size());
  for (auto& e : s.entries) document.entries.push_back(std::move(e));
  document.prefs = *s.prefs;
  return document;
}

}  // namespace qiro
