// Commands that read or write a file the user named: import, backup, backup verify, export.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>

#include "base/regular_file.h"
#include "base/text.h"
#include "base/user_error.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "cli/vault_access.h"
#include "transfer/import_file.h"
#include "transfer/import_text.h"
#include "transfer/plaintext_export.h"
#include "vault/backup_file.h"
#include "vault/downloads.h"

namespace qiro::cli {
namespace {

// Never over an existing file: a backup or export written over the wrong file loses it.
void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  try {
    if (!writeNewFile(file, bytes)) {
      throw UserError(file.string() + " already exists. Choose a new file name.");
    }
  } catch (const std::system_error& e) {
    failOnFile("Cannot write", file, e.code().value());
  }
}

template <class Read>
auto readFile(const std::filesystem::path& file, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const FileReadError& e) {
    failOnFile("Cannot read", file, e.error());
  }
}

std::string utcDate(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// An encrypted export waits for its password, asked for last and the way the import view
// asks for it.
template <class Vault>
ImportPreview openEncrypted(ImportDraft& draft, ImportPreview preview, Passphrases& passphrases,
                            const Vault& vault) {
  if (preview.encryptedApp.empty()) return preview;
  const auto asked = toJson(preview)["encrypted"]["prompt"].get<std::string>();
  const WipingString password = passphrases.ask(shown(asked) + "\nExport password: ");
  return draft.decrypt(preview.revision, password, vault);
}

}  // namespace

void failOnFile(const std::string& what, const std::filesystem::path& file, int error) {
  std::string message = what + " " + file.string();
  if (error != 0) message += ": " + std::string(std::strerror(error));
  throw UserError(message);
}

void runImport(const Arguments& args, Passphrases& passphrases) {
  const std::filesystem::path file = args.operands.front();
  const WipingString text = readFile(file, [&] { return readImportFile(file); });
  const auto session = unlockVault(passphrases);
  ImportDraft draft;
  // The window never previews blank text; a file of it is refused as parseImport does.
  if (trimUnicodeSpace(text).empty()) throw UserError(import_messages::kEmpty);
  const auto vault = [&] { return session->unlockedVault(); };
  const ImportPreview preview = openEncrypted(draft, draft.update(text, vault), passphrases, vault);

  if (args.has("--json")) {
    nlohmann::ordered_json accounts = nlohmann::ordered_json::array();
    for (const auto& line : preview.accounts) {
      accounts.push_back({{"issuer", line.issuer},
                          {"account", line.account},
                          {"type", std::string(toString(line.type))}});
    }
    std::cout << nlohmann::ordered_json{{"ready", preview.accounts.size()},
                                        {"duplicates", preview.duplicates},
                                        {"accounts", accounts}}
                     .dump(2)
              << "\n";
  } else {
    std::cout << previewSummary(preview) << "\n";
    for (const auto& line : preview.accounts) std::cout << shown(previewLine(line)) << "\n";
  }
  std::cout.flush();
  if (args.has("--dry-run") || preview.accounts.empty()) return;
  try {
    (void)session->dispatch(VaultAction::importEntries(draft.entriesFor(preview.revision)));
  } catch (const UserError&) {
    throw;
  } catch (...) {
    throw UserError(import_messages::kCouldNotImport);
  }
  draft.clear();
  std::cerr << import_messages::kImported << "\n";
}

void runBackup(const Arguments& args, Passphrases& passphrases) {
  const std::filesystem::path file = args.operands.front();
  const auto session = unlockVault(passphrases);
  const WipingString passphrase = passphrases.ask("New backup passphrase: ");
  const WipingString confirmation = passphrases.ask("Repeat the backup passphrase: ");
  if (passphrase != confirmation) throw UserError(session_messages::kMismatch);
  writeFile(file, session->backupText(passphrase));
  std::cerr << "Encrypted backup written to " << file.string() << "\n";
}

void runBackupVerify(const Arguments& args, Passphrases& passphrases) {
  const std::filesystem::path file = args.operands.front();
  const std::string text = readFile(file, [&] { return readBackupFile(file); });
  struct stat st {};
  const std::time_t written = ::stat(file.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  const WipingString passphrase = passphrases.ask("Backup passphrase: ");
  VaultDocument document;
  try {
    document = openBackup(text, passphrase);
  } catch (const UserError&) {
    throw;
  } catch (...) {
    throw UserError(backup_messages::kCouldNotOpen);
  }
  std::size_t trashed = 0;
  for (const Entry& e : document.entries) trashed += e.deleted ? 1 : 0;
  const std::size_t accounts = document.entries.size() - trashed;
  wipeDocument(document);
  std::cout << "Backup opens: " << accounts << " accounts";
  if (trashed > 0) std::cout << " and " << trashed << " in the Trash";
  std::cout << ", written " << utcDate(written) << "\n";
}

void runExport(const Arguments& args, Passphrases& passphrases) {
  const auto format = plaintextFormatFromString(*args.format);
  if (!format) throw UsageError("--format must be links, json or csv");
  if (!args.has("--unencrypted")) {
    throw UserError(
        "A plaintext export holds every setup secret in the clear. Add --unencrypted to write "
        "it anyway, or use qiro-auth-cli backup for an encrypted copy.");
  }
  const std::filesystem::path file = args.operands.front();
  const auto session = unlockVault(passphrases);
  const PlaintextExport out =
      plaintextExport(session->unlockedVault()->document().entries, *format);
  writeFile(file, out.text);
  std::cerr << "Plaintext export written to " << file.string()
            << ". It contains your setup secrets.\n";
}

}  // namespace qiro::cli
