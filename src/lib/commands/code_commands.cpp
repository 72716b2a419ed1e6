// Codes, copying a code and one entry's secret: reads of the committed vault.
#include "base/secure.h"
#include "lib/commands/args.h"
#include "lib/commands/core_time.h"
#include "lib/commands/table.h"
#include "otp/codes.h"
#include "vault/entry_codes.h"

namespace qiro::host::commands {

namespace {

// Codes are digits or Steam's letters, never a comma: each list goes as one text of the codes,
// each followed by a comma, with nothing before the comma for none. 20000 codes are written
// in one buffer, and a reply a fifth smaller crosses to the page in fewer of WebKit's 8 KB
// pieces, each of which costs it a round of its own.
void appendPacked(std::string& out, const std::vector<std::optional<std::string>>& codes) {
  out += '"';
  for (const auto& code : codes) {
    if (code) out += *code;
    out += ',';
  }
  out += '"';
}

}  // namespace

CommandReply codes(CommandContext& c, CommandCall& call) {
  const std::vector<std::string> ids = args::texts(call.args, "ids");
  const double at = args::number(call.args, "at") / 1000.0;
  const bool next = args::boolean(call.args, "next");
  const CommittedPtr vault = c.session.unlockedVault();
  CommittedVault::Codes codes;
  {
    const CoreTimer timer("auth_codes");
    codes = vault->codes(ids, at, next);
  }
  CommandReply reply;
  std::string& out = reply.written;
  out.reserve(32 + ids.size() * (next ? 26 : 13));
  out += "{\"codes\":";
  appendPacked(out, codes.current);
  out += ",\"next\":";
  if (next) {
    appendPacked(out, codes.next);
  } else {
    out += "null";
  }
  out += '}';
  for (auto* list : {&codes.current, &codes.next}) {
    for (auto& code : *list) {
      if (code) wipeString(*code);
    }
  }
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
