#pragma once
// CSV exports in Bitwarden's table shape: the dialect (RFC 4180 with fixed choices for
// line breaks, quotes and blank lines) and the mapping of its columns onto entries.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"
#include "vault/document.h"

namespace qiro {

// The fields of one record, in one buffer: a record of a million empty fields costs four
// bytes a field, not a string each. The buffer wipes what it frees (fields carry setup keys).
class CsvRecord {
 public:
  CsvRecord() = default;
  CsvRecord(std::initializer_list<std::string_view> fields) {
    for (std::string_view field : fields) {
      append(field);
      endField();
    }
  }

  [[nodiscard]] std::size_t size() const noexcept { return ends_.size(); }
  [[nodiscard]] std::string_view operator[](std::size_t index) const noexcept {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }
  // Every field is empty (or there is none).
  [[nodiscard]] bool blank() const noexcept { return text_.empty(); }
  bool operator==(const CsvRecord&) const = default;

  // Text goes to the open field; endField closes it.
  void append(std::string_view text) { text_ += text; }
  void append(char c) { text_ += c; }
  void endField() { ends_.push_back(static_cast<std::uint32_t>(text_.size())); }
  void clear() noexcept {
    text_.clear();
    ends_.clear();
  }

 private:
  WipingString text_;
  std::vector<std::uint32_t> ends_;
};

// At most this many records (the header included) are read.
inline constexpr std::size_t kMaxCsvRecords = 10001;

// Records of fields, in order. Records end at LF, CR LF or a lone CR; quoted fields keep
// commas, line breaks and doubled quotes; records whose fields are all empty are dropped.
// Throws UserError: "Invalid CSV quoting", "Unexpected text after CSV quote",
// "Unclosed CSV quote", "Too many imported accounts".
[[nodiscard]] std::vector<CsvRecord> parseCsv(std::string_view text);

// A table whose header has a "login_totp" column (links, steam:// links or bare secrets),
// with "name", "login_username", "favorite" ("1" bookmarks) and "notes" when present.
// Records with an empty login_totp are skipped. Throws UserError: parseCsv's messages,
// "Use otpauth links or a supported JSON/CSV export" (no login_totp column),
// "No authenticator accounts found", and those of the link reader and makeEntry.
[[nodiscard]] std::vector<Entry> readCsvExport(std::string_view text);

}  // namespace qiro
