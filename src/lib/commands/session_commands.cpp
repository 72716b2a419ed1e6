// Opening, changing and locking the vault.
#include "base/secure.h"
#include "lib/commands/args.h"
#include "lib/commands/core_time.h"
#include "lib/commands/table.h"
#include "lib/commands/view_change.h"
#include "vault/store.h"

namespace qiro::host::commands {

namespace {

// The three actions that have commands of their own, with their own rules.
bool ownCommand(VaultActionType type) {
  return type == VaultActionType::Put || type == VaultActionType::Import ||
         type == VaultActionType::Replace;
}

}  // namespace

CommandReply start(CommandContext& c, CommandCall&) {
  return nlohmann::json{{"hasVault", c.session.start()}};
}

// Shown when the store cannot be read, so the user can find the file; never opened here.
CommandReply storePath(CommandContext& c, CommandCall&) {
  return nlohmann::json{{"path", VaultStore::pathFor(c.userDataDir).string()}};
}

CommandReply submit(CommandContext& c, CommandCall& call) {
  const SecretString passphrase = args::takeSecret(call.args, "passphrase");
  SecretString confirmation;
  if (auto it = call.args.find("confirmation"); it != call.args.end() && !it->is_null()) {
    confirmation = args::takeSecret(call.args, "confirmation");
  }
  CommittedPtr vault;
  {
    const CoreTimer timer("auth_submit");
    vault = c.session.open(call.attempt, passphrase, confirmation);
  }
  if (!vault) return nullptr;
  CommandReply reply;
  appendRevisedView(vault->document(), ++c.revision, reply.written);
  return reply;
}

CommandReply cancel(CommandContext&, CommandCall&) { return nullptr; }

CommandReply dispatch(CommandContext& c, CommandCall& call) {
  const nlohmann::json& action = args::object(call.args, "action");
  const auto type = action.find("type");
  if (type == action.end() || !type->is_string()) throw std::invalid_argument("action type");
  const auto known = vaultActionTypeFromString(type->get_ref<const std::string&>());
  if (!known || ownCommand(*known)) throw std::invalid_argument("action not allowed here");
  return storeChange(c, parseVaultAction(action));
}

CommandReply view(CommandContext& c, CommandCall&) {
  CommandReply reply;
  appendRevisedView(c.session.unlockedVault()->document(), c.revision, reply.written);
  return reply;
}

// Everything queued on the vault lane before it has finished when it runs.
CommandReply idle(CommandContext&, CommandCall&) { return nullptr; }

CommandReply lock(CommandContext& c, CommandCall&) {
  c.session.lock();
  forgetImportDraft(c);
  return nullptr;
}

CommandReply storeChange(CommandContext& c, VaultAction action) {
  // On the vault lane: the committed vault is the one the action applies to.
  const CommittedPtr before = c.session.unlockedVault();
  CommittedPtr after;
  {
    // The core's own work (apply, check, seal, write); telling the page is the bridge's.
    const CoreTimer timer("vault_change");
    after = c.session.dispatch(std::move(action));
  }
  return viewChange(before->document(), after->document(), ++c.revision);
}

}  // namespace qiro::host::commands
