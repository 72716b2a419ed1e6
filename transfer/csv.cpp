#include "transfer/csv.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/user_error.h"
#include "transfer/import_entry.h"

namespace qiro {

constexpr const char* kUnclosedQuote = "Unclosed CSV quote";

std::vector<CsvRecord> parseCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  CsvRecord record;
  const std::size_t n = text.size();
  std::size_t i = 0;

  const auto endRecord = [&] {
    record.endField();
    if (record.blank()) {
      record.clear();
      return;
    }
    if (records.size() == kMaxCsvRecords) throw UserError("Too many imported accounts");
    records.push_back(std::exchange(record, CsvRecord()));
  };
  // Consumes one line break at i (LF, CR LF or a lone CR); false when there is none.
  const auto lineBreak = [&] {
    if (text[i] == '\n') {
      ++i;
      return true;
    }
    if (text[i] == '\r') {
      i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      return true;
    }
    return false;
  };
  // Consumes the comma at i and closes the field; true when the text ends right after it
  // (an empty last field, and the last record).
  const auto nextField = [&] {
    ++i;
    record.endField();
    if (i < n) return false;
    endRecord();
    return true;
  };

  if (n == 0) return records;
  while (true) {
    // Start of a field.
    if (i < n && text[i] == '"') {
      ++i;
      while (true) {
        if (i >= n) throw UserError(kUnclosedQuote);
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) throw UserError(kUnclosedQuote);
        record.append(text.substr(i, quote - i));
        i = quote + 1;
        if (i < n && text[i] == '"') {
          record.append('"');
          ++i;
          continue;
        }
        break;
      }
      if (i >= n) {
        endRecord();
        return records;
      }
      if (text[i] == ',') {
        if (nextField()) return records;
        continue;
      }
      if (lineBreak()) {
        endRecord();
        if (i >= n) return records;
        continue;
      }
      throw UserError("Unexpected text after CSV quote");
    }
    // Unquoted field: up to the next comma or line break.
    const std::size_t stop = text.find_first_of(",\r\n\"", i);
    const std::size_t end = stop == std::string_view::npos ? n : stop;
    record.append(text.substr(i, end - i));
    i = end;
    if (i >= n) {
      endRecord();
      return records;
    }
    if (text[i] == '"') throw UserError("Invalid CSV quoting");
    if (text[i] == ',') {
      if (nextField()) return records;
      continue;
    }
    lineBreak();
    endRecord();
    if (i >= n) return records;
  }
}

std::vector<Entry> readCsvExport(std::string_view text) {
  const std::vector<CsvRecord> records = parseCsv(text);
  const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
    if (records.empty()) return std::nullopt;
    const CsvRecord& header = records.front();
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return i;
    }
    return std::nullopt;
  };
  const auto totp = column("login_totp");
  if (!totp) throw UserError("Use otpauth links or a supported JSON/CSV export");
  const auto name = column("name");
  const auto username = column("login_username");
  const auto favorite = column("favorite");
  const auto notes = column("notes");
  const auto cell = [](const CsvRecord& record, std::optional<std::size_t> col) -> std::string {
    if (!col || *col >= record.size()) return {};
    return std::string(record[*col]);
  };

  std::vector<Entry> entries;
  const WipeOnFailure wipe(entries);
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    std::string value = cell(record, totp);
    const ScopedWipe wipeValue(value);
    if (value.empty()) continue;
    ImportedNames names;
    names.issuer = cell(record, name);
    names.account = cell(record, username);
    names.favorite = cell(record, favorite) == "1";
    names.note = cell(record, notes);
    entries.push_back(importedEntry(value, names));
  }
  if (entries.empty()) throw UserError("No authenticator accounts found");
  return entries;
}

}  // namespace qiro
