// Commands on the vault itself: create it, list its accounts, print a code.
#include <iostream>

#include "base/user_error.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "cli/vault_access.h"
#include "otp/codes.h"
#include "transfer/import_text.h"
#include "vault/entry_codes.h"
#include "vault/entry_list.h"
#include "vault/store.h"

namespace qiro::cli {
namespace {

// The list's line of an account: the same words as an import preview's line.
std::string accountLine(const Entry& e) {
  std::string line = shown(previewLine({e.issuer, e.account, e.type}));
  if (e.deleted) line += " · Trash";
  return line;
}

}  // namespace

void runCreate(const Arguments&, Passphrases& passphrases) {
  auto session = startSession();
  const auto path = VaultStore::pathFor(userDataDir());
  if (session->hasVault()) {
    throw UserError("A vault is already stored in " + path.string() +
                    ". Move it aside first to start over.");
  }
  const WipingString passphrase = passphrases.ask("New vault passphrase: ");
  const WipingString confirmation = passphrases.ask("Repeat the passphrase: ");
  if (!session->submit(passphrase, confirmation)) {
    throw UserError(session_messages::kCouldNotCreate);
  }
  std::cerr << "Encrypted vault created in " << path.string() << "\n";
}

void runList(const Arguments& args, Passphrases& passphrases) {
  const auto session = unlockVault(passphrases);
  const CommittedPtr vault = session->unlockedVault();
  const VaultDocument& document = vault->document();
  const bool all = args.has("--all");
  nlohmann::json views = nlohmann::json::array();
  for (const Entry* e : sortedEntries(document.entries, document.prefs.sort)) {
    if (e->deleted && !all) continue;
    if (args.has("--json")) {
      views.push_back(entryView(*e));
    } else {
      std::cout << accountLine(*e) << "\n";
    }
  }
  if (args.has("--json")) std::cout << views.dump(2) << "\n";
}

void runCode(const Arguments& args, Passphrases& passphrases) {
  const auto session = unlockVault(passphrases);
  const std::string& query = args.operands.front();
  CommittedPtr vault = session->unlockedVault();
  std::vector<const Entry*> matches;
  for (const Entry& e : vault->document().entries) {
    if (!e.deleted && matchesQuery(e, query)) matches.push_back(&e);
  }
  if (matches.empty()) throw UserError(list_messages::kNoMatch);
  if (matches.size() > 1) {
    // Only a list is sorted: the one match needs no collation.
    std::string text = std::to_string(matches.size()) + " accounts match. Narrow the search:";
    for (const Entry* e : sortedEntries(matches, vault->document().prefs.sort)) {
      text += "\n  " + accountLine(*e);
    }
    throw UserError(text);
  }
  const std::string id = matches.front()->id;
  const bool hotp = matches.front()->type == EntryType::Hotp;
  if (args.has("--next") && hotp) {
    throw UserError("An HOTP account has no next code. Use --advance for a new one.");
  }
  if (args.has("--advance")) vault = session->dispatch(VaultAction::advance(id));
  const Entry& entry = *vault->find(id);
  const double now = unixNow();
  WipingString code;
  {
    std::string computed = args.has("--next") ? nextEntryCode(entry, now) : entryCode(entry, now);
    code.assign(computed);
    wipeString(computed);
  }
  const int left = secondsLeft(entry.period, now);
  if (args.has("--json")) {
    nlohmann::ordered_json out = {
        {"issuer", entry.issuer},
        {"account", entry.account},
        {"code", std::string(code)},
        {"secondsLeft", hotp ? nlohmann::ordered_json() : nlohmann::ordered_json(left)}};
    std::string text = out.dump(2);
    std::cout << text << "\n";
    wipeString(text);
    wipeString(out["code"].get_ref<std::string&>());
  } else if (hotp) {
    std::cout << code << "  Counter " << entry.counter << "\n";
  } else {
    std::cout << code << "  " << left << "s\n";
  }
  std::cout.flush();
  // As a copy in the window does: the printed code counts as a use.
  (void)session->dispatch(VaultAction::use(id, now * 1000.0));
}

}  // namespace qiro::cli
