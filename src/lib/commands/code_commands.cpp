// Codes, copying a code and one entry's secret: reads of the committed vault.
#include "lib/commands/args.h"
#include "lib/commands/core_time.h"
#include "lib/commands/table.h"
#include "otp/codes.h"
#include "vault/entry_codes.h"

namespace qiro::host::commands {

namespace {

nlohmann::json aligned(const std::vector<std::optional<std::string>>& codes) {
  nlohmann::json out = nlohmann::json::array();
  auto& list = out.get_ref<nlohmann::json::array_t&>();
  list.reserve(codes.size());
  for (const auto& code : codes) list.emplace_back(code ? nlohmann::json(*code) : nullptr);
  return out;
}

}  // namespace

CommandReply codes(CommandContext& c, CommandCall& call) {
  const std::vector<std::string> ids = args::texts(call.args, "ids");
  const double at = args::number(call.args, "at") / 1000.0;
  const bool next = args::boolean(call.args, "next");
  const CommittedPtr vault = c.session.unlockedVault();
  std::vector<std::optional<std::string>> current, following;
  {
    const CoreTimer timer("auth_codes");
    current = vault->codes(ids, at, false);
    if (next) following = vault->codes(ids, at, true);
  }
  nlohmann::json reply = nlohmann::json::object();
  reply["codes"] = aligned(current);
  reply["next"] = next ? aligned(following) : nlohmann::json(nullptr);
  return reply;
}

CommandReply copy(CommandContext& c, CommandCall& call) {
  const std::string id = args::takeText(call.args, "id");
  const bool next = args::boolean(call.args, "next");
  const CommittedPtr vault = c.session.unlockedVault();
  const Entry& entry = liveEntry(*vault, id);
  const double now = unixNow();
  if (next && entry.type == EntryType::Hotp) throw std::invalid_argument("hotp has no next code");
  CommandReply reply;
  reply.clipboard = next ? nextEntryCode(entry, now) : entryCode(entry, now);
  return reply;
}

CommandReply entrySecret(CommandContext& c, CommandCall& call) {
  const std::string id = args::takeText(call.args, "id");
  const CommittedPtr vault = c.session.unlockedVault();
  return nlohmann::json(liveEntry(*vault, id).secret);
}

}  // namespace qiro::host::commands
