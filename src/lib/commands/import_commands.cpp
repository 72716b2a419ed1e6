// The import view: a preview of the pasted text or of a file the host read (the core keeps
// the parsed accounts), then the import of exactly that preview.
#include <utility>

#include "base/secure.h"
#include "base/text.h"
#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "vault/document.h"

namespace qiro::host::commands {

namespace {

std::uint64_t revisionArg(const nlohmann::json& arguments) {
  const double revision = args::number(arguments, "revision");
  if (revision < 0 || revision != static_cast<double>(static_cast<std::uint64_t>(revision))) {
    throw std::invalid_argument("revision");
  }
  return static_cast<std::uint64_t>(revision);
}

CommandReply previewReply(const ImportPreview& preview) {
  nlohmann::json shown = toJson(preview);
  shown.erase("revision");
  shown.erase("ready");
  return nlohmann::json{{"revision", preview.revision}, {"preview", std::move(shown)}};
}

// With the file's mutex held.
void forgetFileLocked(ChosenImportFile& chosen) {
  secureWipe(chosen.bytes.data(), chosen.bytes.size());
  chosen.bytes = WipingString();
  chosen.token.clear();
}

// The chosen file's bytes when `text` is its token; blank text forgets the file.
WipingString chosenBytes(ChosenImportFile& chosen, const std::string& text) {
  std::lock_guard lock(chosen.mutex);
  if (!chosen.token.empty() && text == chosen.token) return chosen.bytes;
  if (trimUnicodeSpace(text).empty()) forgetFileLocked(chosen);
  return {};
}

}  // namespace

CommandReply importPreview(CommandContext& c, CommandCall& call) {
  std::string text = args::takeText(call.args, "text");
  const ScopedWipe wipe(text);
  const WipingString file = chosenBytes(*c.chosenFile, text);
  const std::string_view read = file.empty() ? std::string_view(text) : std::string_view(file);
  return previewReply(c.importDraft.update(read, [&] { return c.session.unlockedVault(); }));
}

CommandReply importFile(CommandContext& c, CommandCall& call) {
  Picture& chosen = *call.picture;
  if (chosen.load) std::exchange(chosen.load, nullptr)(chosen);
  ChosenImportFile& slot = *c.chosenFile;
  std::lock_guard lock(slot.mutex);
  forgetFileLocked(slot);
  // Not kept past a lock that came while the user chose: the lock forgets the file under
  // the same mutex, after the vault is locked.
  (void)c.session.unlockedVault();
  slot.bytes.assign(reinterpret_cast<const char*>(chosen.file.data()), chosen.file.size());
  slot.token = "qiro-import-file:" + newUuid();
  return nlohmann::json{{"token", slot.token}, {"name", chosen.name}};
}

CommandReply importDecrypt(CommandContext& c, CommandCall& call) {
  const std::uint64_t revision = revisionArg(call.args);
  std::string password = args::takeText(call.args, "password");
  const ScopedWipe wipe(password);
  return previewReply(
      c.importDraft.decrypt(revision, password, [&] { return c.session.unlockedVault(); }));
}

CommandReply importAccounts(CommandContext& c, CommandCall& call) {
  std::vector<Entry> entries = c.importDraft.entriesFor(revisionArg(call.args));
  const ScopedWipe wipe(entries);
  CommandReply change = storeChange(c, VaultAction::importEntries(entries));
  forgetImportDraft(c);
  return change;
}

void forgetImportDraft(CommandContext& c) {
  // A new, empty revision: the one just imported or locked away names nothing any more.
  (void)c.importDraft.update(std::string_view{}, std::vector<Entry>{});
  std::lock_guard lock(c.chosenFile->mutex);
  forgetFileLocked(*c.chosenFile);
}

}  // namespace qiro::host::commands
