#pragma once
// The account records of a JSON export, read one at a time from the reader's events into a
// small record of the values the export readers look at, each freed before the next, so a
// long list never stands whole in memory and no tree is built. Kept: the record's own
// members, those of its code objects ("info", "otp", "login"), the items of its tags and of
// a key given as a list of bytes ("secret"); any other list or object is kept by its kind
// only. A tag list keeps the items an entry may hold and one more, enough for the entry's
// own count check to refuse it; of the items past those, only the first that an entry would
// refuse are kept, and the rest of them counted, so that the refusal names them as the whole
// list would. A member given twice counts with its last value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "vault/document.h"

namespace qiro {

// One value of a record.
struct RecordValue {
  enum class Kind : std::uint8_t { Null, Flag, Number, Text, List, Object };
  Kind kind = Kind::Null;
  bool flag = false;
  double number = 0;
  bool integer = false;  // a number written without fraction or exponent
  WipingString text;     // a text, or a number as written

  // Present and not null, false, 0, NaN or empty text.
  [[nodiscard]] bool set() const;
  // A number as nlohmann's dump() writes it.
  [[nodiscard]] std::string shownNumber() const;
};

class RecordMembers {
 public:
  // The member's last value, or nullptr.
  [[nodiscard]] const RecordValue* find(std::string_view name) const;
  RecordValue& add(std::string_view name);
  void clear() { members_.clear(); }

 private:
  // Wiping memory: a short text is kept inside the element itself. A deque, so that a record
  // of many members never holds them twice while its storage grows.
  using Member = std::pair<WipingString, RecordValue>;
  std::deque<Member, WipingAllocator<Member>> members_;
};

// The tags of a record past those kept in `ExportRecord::tags`.
struct TagOverflow {
  // Those an entry refuses: the first of them (a tag that is no text as empty text, which an
  // entry refuses in the same words), each with its place in the whole list.
  std::vector<std::pair<std::size_t, WipingString>,
              WipingAllocator<std::pair<std::size_t, WipingString>>>
      refused;
  std::size_t refusedCount = 0;  // all of them
};

struct ExportRecord {
  RecordValue self;  // the record itself; its members only when it is an object
  RecordMembers own;
  // The members of the code objects, in the order of kCodeObjects.
  static constexpr std::array<std::string_view, 3> kCodeObjects = {"info", "otp", "login"};
  std::array<RecordMembers, kCodeObjects.size()> code;
  // The (last) "tags" list, a tag that is no text as "".
  std::vector<WipingString, WipingAllocator<WipingString>> tags;
  TagOverflow tagOverflow;
  // The (last) "secret" list, an item that is no number as NaN.
  std::vector<double, WipingAllocator<double>> secretBytes;

  // The members of the code object of that name (one of kCodeObjects).
  [[nodiscard]] const RecordMembers& codeMembers(std::string_view name) const;
};

// Hands each item of the `ordinal`-th list to open in `text` (0 is the first) to `read`.
// `text` must already be known to be JSON within kMaxJsonDepth; whatever `read` throws stops
// the reading and is thrown on.
void readExportRecords(std::string_view text, std::size_t ordinal,
                       const std::function<void(const ExportRecord&)>& read);

// What reads the whole text beside the records, in the same pass: it is given every event
// of the reader first, and as each list opens, until it takes one, it is asked whether that
// list holds the records.
class RecordListChooser {
 public:
  virtual ~RecordListChooser() = default;
  virtual void beginObject() = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void text(std::string_view value) = 0;
  virtual void number(std::string_view text, bool integer) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
  virtual bool takesList() = 0;
};

// Reads the whole text, handing `chooser` every event and `read` each item of the list it
// takes. Throws JsonTextError as readJsonText, and whatever `chooser` or `read` throws.
void readExportRecords(std::string_view text, RecordListChooser& chooser,
                       const std::function<void(const ExportRecord&)>& read);

// makeEntry of a record's fields whose tags were cut short as the record was read: the
// refused tags kept aside follow those in `partial`, and the message names each by its place
// in the whole list and counts those not kept. `extra` is a field's refusal found before
// (a value no entry field holds, named by its field's path): it is listed in its field's
// place among the entry's own.
[[nodiscard]] Entry makeEntryWithTags(PartialEntry& partial, const TagOverflow& overflow,
                                      const ValidationIssue* extra = nullptr);

}  // namespace qiro
