// The import view: a preview of the pasted text (the core keeps the parsed accounts), then
// the import of exactly that preview.
#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "base/secure.h"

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

}  // namespace

CommandReply importPreview(CommandContext& c, CommandCall& call) {
  std::string text = args::takeText(call.args, "text");
  const ScopedWipe wipe(text);
  return previewReply(c.importDraft.update(text, [&] { return c.session.unlockedVault(); }));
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
  struct Wipe {
    std::vector<Entry>& list;
    ~Wipe() {
      for (Entry& e : list) wipeEntry(e);
    }
  } wipe{entries};
  nlohmann::json view = vaultView(c.session.dispatch(VaultAction::importEntries(entries))->document());
  forgetImportDraft(c.importDraft);
  return view;
}

void forgetImportDraft(ImportDraft& draft) {
  // A new, empty revision: the one just imported or locked away names nothing any more.
  (void)draft.update(std::string_view{}, std::vector<Entry>{});
}

}  // namespace qiro::host::commands
