// The settings' data flows: encrypted backup, restore, passphrase change, plaintext export,
// encrypted export for other apps.
// Files are written by the core; their content never crosses the bridge.
#include "base/secure.h"
#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "lib/commands/view_change.h"
#include "transfer/export_flow.h"

namespace qiro::host::commands {

CommandReply backup(CommandContext& c, CommandCall& call) {
  const SecretString passphrase = args::takeSecret(call.args, "passphrase");
  return nlohmann::json{{"name", c.session.backup(passphrase).name}};
}

CommandReply restore(CommandContext& c, CommandCall& call) {
  std::string text = args::takeText(call.args, "text");
  const ScopedWipe wipe(text);
  const SecretString passphrase = args::takeSecret(call.args, "passphrase");
  const Download safety = c.session.restore(text, passphrase);
  CommandReply reply;
  reply.written = "{\"view\":";
  appendRevisedView(c.session.unlockedVault()->document(), ++c.revision, reply.written);
  reply.written += ",\"safetyCopy\":";
  reply.written += nlohmann::json(safety.name).dump();
  reply.written += '}';
  return reply;
}

CommandReply changePassphrase(CommandContext& c, CommandCall& call) {
  const SecretString passphrase = args::takeSecret(call.args, "passphrase");
  const SecretString confirmation = args::takeSecret(call.args, "confirmation");
  c.session.changePassphrase(passphrase, confirmation);
  return nullptr;
}

CommandReply exportPlaintext(CommandContext& c, CommandCall& call) {
  const std::string name = args::takeText(call.args, "format");
  const auto format = plaintextFormatFromString(name);
  if (!format) throw std::invalid_argument("format");
  // The page asks only after the user ticked the confirmation.
  const auto written = qiro::exportPlaintext(c.session, *format, true, c.downloadDir);
  return nlohmann::json{{"name", written->name}};
}

CommandReply exportEncrypted(CommandContext& c, CommandCall& call) {
  const SecretString passphrase = args::takeSecret(call.args, "passphrase");
  if (args::takeText(call.args, "format") != "aegis") throw std::invalid_argument("format");
  return nlohmann::json{{"name", exportAegisVault(c.session, passphrase, c.downloadDir).name}};
}

}  // namespace qiro::host::commands
