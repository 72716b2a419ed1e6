#pragma once
// The import pipeline: pasted text, file contents and scanned codes become complete
// entries, and a preview says which of them are new to the vault.
//
// The page never receives setup secrets here: an ImportDraft keeps the parsed entries in
// the core, the page gets a preview of names and types (toJson), and the import step asks
// the draft for the entries of the preview the user confirmed.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "vault/committed.h"
#include "vault/document.h"

namespace qiro {

inline constexpr std::size_t kMaxImportLength = 5242880;  // UTF-16 code units (and file bytes)

namespace import_messages {
inline constexpr const char* kTooLarge = "Import exceeds 5 MB";
// A preview that failed without a message of its own.
inline constexpr const char* kCouldNotRead = "Could not read import";
inline constexpr const char* kEmpty = "Choose an export or paste an otpauth link";
// JSON nested deeper than kMaxJsonDepth.
inline constexpr const char* kTooDeep = "Import is nested too deeply (more than 64 levels)";
// Text that begins as JSON but is not JSON.
inline constexpr const char* kNotJson = "This export is not valid JSON. Export it again.";
// Text that is UTF-16 read as UTF-8 (a NUL beside its first characters).
inline constexpr const char* kUtf16 =
    "This file is UTF-16 text. Save it as UTF-8 and choose it again.";
}  // namespace import_messages

// Links (one per line: otpauth://, steam://, otpauth-migration:), a JSON export or a CSV
// export, decided by how the trimmed text begins. Entries in text
// order, each with a fresh id; no partial result. Throws UserError: "Import exceeds 5 MB",
// "Import is nested too deeply (more than 64 levels)", kNotJson, kUtf16,
// "Choose an export or paste an otpauth link", the Google batch messages and everything the
// link, transfer-link, JSON and CSV readers and makeEntry raise.
// An export that is encrypted with a password throws EncryptedExport
// (transfer/import/encrypted.h), whose message asks for it, once its structure, version and
// costs have been found fit to try (else their message, as openEncryptedExport throws it).
[[nodiscard]] std::vector<Entry> parseImport(std::string_view text);

// The same, opening an encrypted export with `password` first (an export that is not
// encrypted is read as it is). What the password opened is read by its app's plain JSON
// reader only. Throws besides openEncryptedExport's messages (transfer/import/encrypted.h).
[[nodiscard]] std::vector<Entry> parseImport(std::string_view text, std::string_view password);

// The parsed entries without those whose setup is already in the vault (Trash included)
// and without later repeats of an earlier parsed entry.
struct ImportSelection {
  std::vector<Entry> entries;  // new entries, in text order
  std::size_t duplicates = 0;  // parsed - new
};
[[nodiscard]] ImportSelection selectNewEntries(std::vector<Entry> parsed,
                                               const std::vector<Entry>& existing);

// What the import view shows: never a secret.
struct ImportPreviewLine {
  std::string issuer;
  std::string account;
  EntryType type = EntryType::Totp;
};

struct ImportPreview {
  std::uint64_t revision = 0;               // names this preview when importing
  std::string encryptedApp;                 // the app of an encrypted export awaiting its password
  std::size_t parsed = 0;                   // entries read from the text
  std::size_t duplicates = 0;               // parsed - new
  std::vector<ImportPreviewLine> accounts;  // the new entries
};

// {"revision", "encrypted": {"app", "prompt"} (only for an
//  encrypted export not yet opened), "parsed", "ready", "duplicates",
//  "accounts": [{"issuer", "account", "type"}]}
[[nodiscard]] nlohmann::json toJson(const ImportPreview& preview);

// The import view's text as the core holds it, one per unlocked session. Thread-safe:
// updates run one at a time (the host may parse on a worker), each with a higher revision.
class ImportDraft {
 public:
  ImportDraft() = default;
  ~ImportDraft();
  ImportDraft(const ImportDraft&) = delete;
  ImportDraft& operator=(const ImportDraft&) = delete;

  // Parses the text and compares it with every entry of the vault, Trash included. Empty
  // (white-space) text gives no entries and no error. A text that is refused leaves an empty
  // preview under a new revision and throws UserError: parseImport's message, or "Could not
  // read import" for a failure without a message of its own.
  ImportPreview update(std::string_view text, const std::vector<Entry>& existing);
  // The same against the committed vault that `vault` gives (or throws for, when locked),
  // taken while the draft is held: a clear() that follows a lock can never be overtaken by
  // a preview of the vault from before it.
  ImportPreview update(std::string_view text,
                       const std::function<std::shared_ptr<const CommittedVault>()>& vault);

  // Opens the encrypted export of the given revision with `password` and previews what it
  // holds as update() does, under a new revision. The key derivation runs without holding
  // the draft, so a clear() (a lock) or a new text meanwhile is never kept waiting: the
  // result is then dropped (std::runtime_error). A wrong password leaves the export waiting
  // for another (UserError with its message). Not that revision or not encrypted:
  // std::logic_error.
  ImportPreview decrypt(std::uint64_t revision, std::string_view password,
                        const std::function<std::shared_ptr<const CommittedVault>()>& vault);

  // The new entries of the latest preview, which must be the given revision (a stale
  // preview is an internal fault: std::logic_error).
  [[nodiscard]] std::vector<Entry> entriesFor(std::uint64_t revision) const;

  // Drops the text's entries, wiping their secrets (after a successful import, when the
  // view closes, when the vault locks).
  void clear();

  [[nodiscard]] ImportPreview preview() const;

 private:
  void clearLocked();
  ImportPreview updateLocked(std::string_view text, const std::vector<Entry>& existing);
  void showLocked(std::vector<Entry> parsed, const std::vector<Entry>& existing);

  mutable std::mutex mutex_;
  ImportPreview preview_;
  std::vector<Entry> entries_;
  std::string encryptedText_;  // the export awaiting its password
  std::uint64_t nextRevision_ = 1;
};

}  // namespace qiro
