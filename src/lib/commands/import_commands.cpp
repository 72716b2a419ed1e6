// The import view: a preview of the pasted text (the core keeps the parsed accounts), then
// the import of exactly that preview.
#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "base/secure.h"

namespace qiro::host::commands {

CommandReply importPreview(CommandContext& c, CommandCall& call) {
  std::string text = args::takeText(call.args, "text");
  struct Wipe {
    std::string& t;
    ~Wipe() { wipeString(t); }
  } wipe{text};
  const ImportPreview preview = c.importDraft.update(text, [&] { return c.session.unlockedVault(); });
  if (!preview.error.empty()) throw UserError(preview.error);
  nlohmann::json shown = toJson(preview);
  shown.erase("revision");
  shown.erase("ready");
  return nlohmann::json{{"revision", preview.revision}, {"preview", std::move(shown)}};
}

CommandReply importAccounts(CommandContext& c, CommandCall& call) {
  const double revision = args::number(call.args, "revision");
  if (revision < 0 || revision != static_cast<double>(static_cast<std::uint64_t>(revision))) {
    throw std::invalid_argument("revision");
  }
  std::vector<Entry> entries = c.importDraft.entriesFor(static_cast<std::uint64_t>(revision));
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
