#include "transfer/export_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/json_text.h"
#include "vault/field_rules.h"

namespace qiro {
namespace {

// One more than an entry holds: the entry's own check then refuses the count.
constexpr std::size_t kKeptTags = kMaxTags + 1;
// A refusal shows its first 20 problems, and the count of the tags is one of them.
constexpr std::size_t kRefusedTagsKept = 20;

std::string tagPath(std::size_t index) { return "tags[" + std::to_string(index) + "]"; }

struct Finished {};  // the records' list has closed

// The reader's events for the records of one list, each record filled as it is read.
class RecordEvents {
 public:
  RecordEvents(RecordListChooser* chooser, std::size_t ordinal,
               const std::function<void(const ExportRecord&)>& read)
      : chooser_(chooser), ordinal_(ordinal), read_(read) {}
  RecordEvents(const RecordEvents&) = delete;
  RecordEvents& operator=(const RecordEvents&) = delete;
  // Short texts stand inside these members themselves.
  ~RecordEvents() {
    for (WipingString* text : {&ownKey_, &codeKey_, &record_.self.text}) {
      secureWipe(text->data(), text->capacity());
    }
  }

  void beginObject() {
    if (chooser_ != nullptr) chooser_->beginObject();
    begin(RecordValue::Kind::Object);
  }
  void beginArray() {
    if (chooser_ != nullptr) chooser_->beginArray();
    begin(RecordValue::Kind::List);
  }
  void endObject() {
    if (chooser_ != nullptr) chooser_->endObject();
    end();
  }
  void endArray() {
    if (chooser_ != nullptr) chooser_->endArray();
    end();
  }
  void key(std::string_view name) {
    if (chooser_ != nullptr) chooser_->key(name);
    if (done_ || skipped_ > 0 || !inList()) return;
    if (at() == 1) {
      ownKey_.assign(name.data(), name.size());
    } else if (at() == 2 && inner_ == Inner::Code) {
      codeKey_.assign(name.data(), name.size());
    }
  }
  void text(std::string_view v) {
    if (chooser_ != nullptr) chooser_->text(v);
    scalar(&v, std::nan(""), [&](RecordValue& value) {
      value.kind = RecordValue::Kind::Text;
      value.text.assign(v.data(), v.size());
    });
  }
  void number(std::string_view v, bool integer) {
    if (chooser_ != nullptr) chooser_->number(v, integer);
    if (done_) return;
    const double number = jsonNumberValue(v, integer);
    scalar(nullptr, number, [&](RecordValue& value) {
      value.kind = RecordValue::Kind::Number;
      value.number = number;
      value.integer = integer;
      value.text.assign(v.data(), v.size());
    });
  }
  void boolean(bool v) {
    if (chooser_ != nullptr) chooser_->boolean(v);
    scalar(nullptr, std::nan(""), [&](RecordValue& value) {
      value.kind = RecordValue::Kind::Flag;
      value.flag = v;
    });
  }
  void null() {
    if (chooser_ != nullptr) chooser_->null();
    scalar(nullptr, std::nan(""), [](RecordValue& value) { value.kind = RecordValue::Kind::Null; });
  }

 private:
  // What the open container at depth 1 inside the record is.
  enum class Inner { Other, Code, Tags, Secret };

  bool inList() const { return listDepth_ > 0; }
  // Depth inside the records' list: 0 for a record itself.
  std::size_t at() const { return depth_ - listDepth_; }

  // The record's slot for a value that starts here, or nullptr when none is kept.
  RecordValue* slot() {
    if (at() == 0) return &record_.self;
    if (record_.self.kind != RecordValue::Kind::Object) return nullptr;
    if (at() == 1) {
      replaced(ownKey_);
      return &record_.own.add(ownKey_);
    }
    if (at() == 2 && inner_ == Inner::Code) return &record_.code[codeIndex_].add(codeKey_);
    return nullptr;
  }

  // A later member of these names replaces what the earlier one kept.
  void replaced(std::string_view name) {
    for (std::size_t i = 0; i < ExportRecord::kCodeObjects.size(); ++i) {
      if (name == ExportRecord::kCodeObjects[i]) record_.code[i].clear();
    }
    if (name == "tags") {
      record_.tags.clear();
      record_.tagOverflow = {};
    } else if (name == "secret") {
      record_.secretBytes.clear();
    }
  }

  // A value directly inside a kept list (tags, a key's bytes), taken without a copy of its
  // text: true when it was one.
  bool listItem(const std::string_view* text, double byte) {
    if (at() != 2) return false;
    if (inner_ == Inner::Tags) {
      tag(text != nullptr ? *text : std::string_view(), text != nullptr);
      return true;
    }
    if (inner_ == Inner::Secret) {
      record_.secretBytes.push_back(byte);
      return true;
    }
    return false;
  }

  // `text` is the value's when it is one; `byte` its number as a key's byte (NaN when none).
  template <class Fill>
  void scalar(const std::string_view* text, double byte, Fill fill) {
    if (done_ || skipped_ > 0 || !inList() || listItem(text, byte)) return;
    if (RecordValue* value = slot()) fill(*value);
    if (at() == 0) deliver();
  }

  void tag(std::string_view text, bool isText) {
    const std::size_t index = tags_++;
    if (index < kKeptTags) {
      record_.tags.emplace_back(text.data(), text.size());
      return;
    }
    if (isText && judgeText(tagRule(), text) == Verdict::Ok) return;
    TagOverflow& overflow = record_.tagOverflow;
    if (overflow.refused.size() < kRefusedTagsKept) {
      overflow.refused.emplace_back(index, WipingString(text.data(), text.size()));
    }
    ++overflow.refusedCount;
  }

  void begin(RecordValue::Kind kind) {
    if (done_) return;
    if (skipped_ > 0) {
      ++skipped_;
      return;
    }
    const bool list = kind == RecordValue::Kind::List;
    if (!inList()) {
      ++depth_;
      if (list && (chooser_ != nullptr ? chooser_->takesList() : lists_++ == ordinal_)) {
        listDepth_ = depth_;
      }
      return;
    }
    if (listItem(nullptr, std::nan(""))) {
      skipped_ = 1;
      return;
    }
    RecordValue* value = slot();
    if (value != nullptr) value->kind = kind;
    bool descend = false;
    if (at() == 0) {
      descend = !list;
    } else if (at() == 1 && value != nullptr) {
      inner_ = Inner::Other;
      for (std::size_t i = 0; i < ExportRecord::kCodeObjects.size(); ++i) {
        if (!list && ownKey_ == ExportRecord::kCodeObjects[i]) {
          inner_ = Inner::Code;
          codeIndex_ = i;
        }
      }
      if (list && ownKey_ == "tags") {
        inner_ = Inner::Tags;
        tags_ = 0;
      } else if (list && ownKey_ == "secret") {
        // FreeOTP keeps the key itself as a list of bytes.
        inner_ = Inner::Secret;
      }
      descend = inner_ != Inner::Other;
    }
    if (!descend) {
      skipped_ = 1;
      if (at() == 0) skippedRecord_ = true;
      return;
    }
    ++depth_;
  }

  void end() {
    if (done_) return;
    if (skipped_ > 1) {
      --skipped_;
      return;
    }
    if (skipped_ == 1) {
      skipped_ = 0;
      if (skippedRecord_) {
        skippedRecord_ = false;
        deliver();
      }
      return;
    }
    if (inList() && depth_ == listDepth_) {
      if (chooser_ == nullptr) throw Finished{};
      // The chooser reads on to the end of the text.
      done_ = true;
      return;
    }
    --depth_;
    if (inList() && at() == 1) inner_ = Inner::Other;
    if (inList() && at() == 0) deliver();
  }

  void deliver() {
    read_(record_);
    record_.self = {};
    record_.own.clear();
    for (RecordMembers& members : record_.code) members.clear();
    record_.tags.clear();
    record_.tagOverflow = {};
    record_.secretBytes.clear();
  }

  RecordListChooser* chooser_;
  std::size_t ordinal_;
  const std::function<void(const ExportRecord&)>& read_;
  bool done_ = false;  // the records' list has closed
  std::size_t lists_ = 0;
  std::size_t depth_ = 0;       // open containers that are not skipped
  std::size_t listDepth_ = 0;   // 0 until the list opens
  std::size_t skipped_ = 0;     // open containers whose items are not kept
  bool skippedRecord_ = false;  // the outermost of those is a record (a list)
  Inner inner_ = Inner::Other;
  std::size_t codeIndex_ = 0;
  std::size_t tags_ = 0;  // items of the open tag list so far
  WipingString ownKey_;
  WipingString codeKey_;
  ExportRecord record_;
};

}  // namespace

bool RecordValue::set() const {
  switch (kind) {
    case Kind::Null:
      return false;
    case Kind::Flag:
      return flag;
    case Kind::Number:
      return number != 0 && !std::isnan(number);
    case Kind::Text:
      return !text.empty();
    case Kind::List:
    case Kind::Object:
      return true;
  }
  return false;
}

std::string RecordValue::shownNumber() const {
  // The value nlohmann's parser makes of the number's text, written back.
  const std::string_view written(text.data(), text.size());
  if (integer) {
    const char* end = written.data() + written.size();
    if (written.front() == '-') {
      std::int64_t whole = 0;
      const auto [p, error] = std::from_chars(written.data(), end, whole);
      if (error == std::errc() && p == end) return std::to_string(whole);
    } else {
      std::uint64_t whole = 0;
      const auto [p, error] = std::from_chars(written.data(), end, whole);
      if (error == std::errc() && p == end) return std::to_string(whole);
    }
  }
  return nlohmann::json(number).dump();
}

const RecordValue* RecordMembers::find(std::string_view name) const {
  for (std::size_t i = members_.size(); i-- > 0;) {
    const auto& [key, value] = members_[i];
    if (std::string_view(key.data(), key.size()) == name) return &value;
  }
  return nullptr;
}

RecordValue& RecordMembers::add(std::string_view name) {
  members_.emplace_back(WipingString(name.data(), name.size()), RecordValue{});
  return members_.back().second;
}

const RecordMembers& ExportRecord::codeMembers(std::string_view name) const {
  for (std::size_t i = 0; i < kCodeObjects.size(); ++i) {
    if (kCodeObjects[i] == name) return code[i];
  }
  throw std::logic_error("no code object of that name");
}

void readExportRecords(std::string_view text, std::size_t ordinal,
                       const std::function<void(const ExportRecord&)>& read) {
  RecordEvents events(nullptr, ordinal, read);
  try {
    readJsonText(text, events);
  } catch (const Finished&) {
    return;
  }
  throw std::logic_error("the list to read is not in the text");
}

void readExportRecords(std::string_view text, RecordListChooser& chooser,
                       const std::function<void(const ExportRecord&)>& read) {
  RecordEvents events(&chooser, 0, read);
  readJsonText(text, events);
}

Entry makeEntryWithTags(PartialEntry& partial, const TagOverflow& overflow,
                        const ValidationIssue* extra) {
  if (overflow.refused.empty() && extra == nullptr) return makeEntry(partial);
  if (!partial.tags) partial.tags.emplace();
  std::vector<std::string>& tags = *partial.tags;
  const std::size_t kept = tags.size();
  for (const auto& [index, item] : overflow.refused) tags.emplace_back(item.data(), item.size());
  std::vector<ValidationIssue> issues;
  try {
    Entry entry = makeEntry(partial);
    if (extra == nullptr) return entry;
    wipeEntry(entry);
  } catch (const ValidationError& e) {
    issues = e.issues();
  }
  // The count of tags makes sure of a refusal; the tags set aside are named by their places
  // in the whole list.
  for (ValidationIssue& issue : issues) {
    for (std::size_t i = 0; i < overflow.refused.size(); ++i) {
      const std::string shown = tagPath(kept + i);
      if (issue.path != shown) continue;
      const std::string real = tagPath(overflow.refused[i].first);
      if (issue.message.starts_with(shown)) issue.message.replace(0, shown.size(), real);
      issue.path = real;
      break;
    }
  }
  if (extra != nullptr) {
    const auto& rules = entryRules();
    const auto place = [&](std::string_view path) {
      const std::string_view name = path.substr(0, path.find_first_of("[."));
      const auto it = std::find_if(rules.begin(), rules.end(),
                                   [&](const auto& rule) { return rule.name == name; });
      return static_cast<std::size_t>(it - rules.begin());
    };
    // A check that ties fields together (the Steam rule) is made only of fields that passed
    // their own.
    std::erase_if(issues, [&](const ValidationIssue& i) { return place(i.path) == rules.size(); });
    const std::size_t at = place(extra->path);
    const auto later = [&](const ValidationIssue& other) { return place(other.path) > at; };
    issues.insert(std::find_if(issues.begin(), issues.end(), later), *extra);
  }
  const std::size_t total = issues.size() + overflow.refusedCount - overflow.refused.size();
  throw ValidationError(std::move(issues), total);
}

}  // namespace qiro
