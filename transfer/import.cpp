#include "transfer/import.h"

#include <algorithm>
#include <stdexcept>

#include "base/secure.h"
#include "base/text.h"
#include "base/user_error.h"
#include "otp/base32.h"
#include "transfer/csv.h"
#include "transfer/import/encrypted.h"
#include "transfer/import/messages.h"
#include "transfer/import_entry.h"
#include "transfer/json_export.h"
#include "transfer/migration.h"
#include "vault/entry_link.h"

namespace qiro {
namespace {

std::vector<Entry> readLines(std::string_view text) {
  std::vector<Entry> entries;
  // Room for a link a line: a growing list of many short links would for a moment hold
  // them twice over. The shortest link ("steam://" and 16 characters) bounds the count.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lineStart = i == 0 || text[i - 1] == '\n';
    if (lineStart && text[i] != '\n' && text[i] != '\r') ++lines;
  }
  entries.reserve(std::min(lines, text.size() / 24 + 1));
  const WipeOnFailure wipe(entries);
  MigrationBatches batches;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // The trim also takes the carriage return of a Windows line break.
    std::string line = trimUnicodeSpace(text.substr(start, end - start));
    const ScopedWipe wipeLine(line);
    start = end + 1;
    if (line.empty()) continue;
    if (!line.starts_with("otpauth-migration:")) {
      entries.push_back(entryFromLink(line));
      continue;
    }
    auto reading = readMigrationLink(line);
    if (!reading.ok) throw UserError(reading.why);
    if (!reading.payload.skipped.empty()) {
      std::string why;
      for (const std::string& message : reading.payload.skipped) {
        if (!why.empty()) why += '\n';
        why += message;
      }
      throw UserError(why);
    }
    batches.add(reading.payload.batch);
    for (const PartialEntry& partial : reading.payload.entries) {
      entries.push_back(makeEntry(partial));
    }
  }
  batches.checkComplete();
  return entries;
}

}  // namespace

std::vector<Entry> parseImport(std::string_view text) {
  if (text.size() > kMaxImportLength && utf16Length(text) > kMaxImportLength) {
    throw UserError(import_messages::kTooLarge);
  }
  // A binary export is recognised before anything reads it as text.
  if (const auto binary = binaryEncryptedFormat(text)) {
    checkEncryptedExport(*binary, text);
    throw EncryptedExport(*binary);
  }
  // The text holds setup keys: the copy is wiped (and so are the records read from it).
  std::string trimmed = trimUnicodeSpace(text);
  const ScopedWipe wipe(trimmed);
  if (trimmed.empty()) throw UserError(import_messages::kEmpty);
  if (trimmed.starts_with("otpauth") || trimmed.starts_with("steam://")) {
    return readLines(trimmed);
  }
  // No text of the other kinds has a NUL there; UTF-16 has one beside every ASCII letter.
  if (trimmed.substr(0, 8).find('\0') != std::string::npos) {
    throw UserError(import_messages::kUtf16);
  }
  try {
    if (auto entries = readJsonExport(trimmed)) return std::move(*entries);
  } catch (const EncryptedExport& encrypted) {
    checkEncryptedExport(encrypted.format(), trimmed);
    throw;
  }
  // A broken JSON export read as CSV would fail with a CSV message that misleads.
  if (trimmed.front() == '{' || trimmed.front() == '[') throw UserError(import_messages::kNotJson);
  return readCsvExport(trimmed);
}

std::vector<Entry> parseImport(std::string_view text, std::string_view password) {
  try {
    return parseImport(text);
  } catch (const EncryptedExport& encrypted) {
    if (password.empty()) throw;
    // A binary export's last bytes may look like white space.
    std::string trimmed = binaryEncryptedFormat(text) ? std::string(text) : trimUnicodeSpace(text);
    const ScopedWipe wipe(trimmed);
    const WipingString plain = openEncryptedExport(encrypted.format(), trimmed, password);
    std::string lines = trimUnicodeSpace({plain.data(), plain.size()});
    const ScopedWipe wipeLines(lines);
    if (plainForm(encrypted.format()) == PlainForm::Links) {
      if (!lines.starts_with("otpauth")) throw UserError(encrypted_messages::kDamaged);
      return readLines(lines);
    }
    try {
      if (auto entries = readJsonExport(lines)) return std::move(*entries);
    } catch (const EncryptedExport&) {
      // An export inside an export is none the app writes.
    }
    throw UserError(encrypted_messages::kDamaged);
  }
}

ImportSelection selectNewEntries(std::vector<Entry> parsed, const std::vector<Entry>& existing) {
  // The vault's own rule, the one its import change skips by.
  const std::vector<bool> fresh = newSetups(parsed, existing);
  ImportSelection selection;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (fresh[i]) {
      selection.entries.push_back(std::move(parsed[i]));
    } else {
      wipeEntry(parsed[i]);
      ++selection.duplicates;
    }
  }
  return selection;
}

nlohmann::json toJson(const ImportPreview& preview) {
  nlohmann::json out = nlohmann::json::object();
  out["revision"] = preview.revision;
  if (!preview.encryptedApp.empty()) {
    out["encrypted"] = {{"app", preview.encryptedApp},
                        {"prompt", encrypted_messages::prompt(preview.encryptedApp)}};
  }
  out["parsed"] = preview.parsed;
  out["ready"] = preview.accounts.size();
  out["duplicates"] = preview.duplicates;
  nlohmann::json accounts = nlohmann::json::array();
  for (const ImportPreviewLine& line : preview.accounts) {
    accounts.push_back(
        {{"issuer", line.issuer}, {"account", line.account}, {"type", toString(line.type)}});
  }
  out["accounts"] = std::move(accounts);
  return out;
}

ImportDraft::~ImportDraft() { clearLocked(); }

ImportPreview ImportDraft::update(std::string_view text, const std::vector<Entry>& existing) {
  std::lock_guard lock(mutex_);
  return updateLocked(text, existing);
}

ImportPreview ImportDraft::update(
    std::string_view text, const std::function<std::shared_ptr<const CommittedVault>()>& vault) {
  std::lock_guard lock(mutex_);
  clearLocked();
  const auto committed = vault();
  return updateLocked(text, committed->document().entries);
}

ImportPreview ImportDraft::updateLocked(std::string_view text, const std::vector<Entry>& existing) {
  clearLocked();
  preview_.revision = nextRevision_++;
  if (trimUnicodeSpace(text).empty()) return preview_;
  try {
    showLocked(parseImport(text), existing);
  } catch (const EncryptedExport& e) {
    clearLocked();
    preview_.encryptedApp = std::string(appName(e.format()));
    encryptedText_.assign(text.data(), text.size());
  } catch (const UserError&) {
    clearLocked();
    throw;
  } catch (const std::exception&) {
    clearLocked();
    throw UserError(import_messages::kCouldNotRead);
  }
  return preview_;
}

ImportPreview ImportDraft::decrypt(
    std::uint64_t revision, std::string_view password,
    const std::function<std::shared_ptr<const CommittedVault>()>& vault) {
  std::string text;
  const ScopedWipe wipeText(text);
  {
    std::lock_guard lock(mutex_);
    if (revision != preview_.revision || preview_.encryptedApp.empty()) {
      throw std::logic_error("decrypt of a preview that is no longer shown");
    }
    text = encryptedText_;
  }
  // The slow part, outside the draft: parse and derive with the password.
  std::vector<Entry> parsed;
  const WipeOnFailure wipeParsed(parsed);
  parsed = parseImport(text, password);

  std::lock_guard lock(mutex_);
  if (revision != preview_.revision || preview_.encryptedApp.empty()) {
    for (Entry& e : parsed) wipeEntry(e);
    parsed.clear();
    throw std::runtime_error("the import view changed while decrypting");
  }
  clearLocked();
  preview_.revision = nextRevision_++;
  showLocked(std::move(parsed), vault()->document().entries);
  return preview_;
}

void ImportDraft::showLocked(std::vector<Entry> parsed, const std::vector<Entry>& existing) {
  preview_.parsed = parsed.size();
  ImportSelection selection = selectNewEntries(std::move(parsed), existing);
  preview_.duplicates = selection.duplicates;
  entries_ = std::move(selection.entries);
  preview_.accounts.reserve(entries_.size());
  for (const Entry& e : entries_) preview_.accounts.push_back({e.issuer, e.account, e.type});
}

std::vector<Entry> ImportDraft::entriesFor(std::uint64_t revision) const {
  std::lock_guard lock(mutex_);
  if (revision != preview_.revision) {
    throw std::logic_error("import of a preview that is no longer shown");
  }
  return entries_;
}

ImportPreview ImportDraft::preview() const {
  std::lock_guard lock(mutex_);
  return preview_;
}

void ImportDraft::clear() {
  std::lock_guard lock(mutex_);
  clearLocked();
}

void ImportDraft::clearLocked() {
  for (Entry& e : entries_) wipeEntry(e);
  const std::uint64_t revision = preview_.revision;
  preview_ = ImportPreview{};
  preview_.revision = revision;
  entries_.clear();
  wipeString(encryptedText_);
}

}  // namespace qiro
