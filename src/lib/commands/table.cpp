#include "lib/commands/table.h"

#include <array>

#include "base/secure.h"
#include "base/secure_json.h"
#include "lib/commands/args.h"

namespace qiro::host {

namespace {

using namespace commands;

// A reply that holds a setup key: written in wiping memory, then copied once at its size.
std::string dumpSecretReply(const nlohmann::json& value) {
  const WipingString text = dumpWiping(value);
  return {text.data(), text.size()};
}

#define QIRO_COMMAND(name, lane, arrival, handler, secret_reply, source, secret_args) \
  CommandSpec{#name,        Lane::lane,     Arrival::arrival, handler,                \
              secret_reply, Source::source, secret_args},
constexpr std::array kTable{
#include "lib/commands/commands.def"
};
#undef QIRO_COMMAND

}  // namespace

CommandReply::~CommandReply() {
  wipeJson(value);
  wipeString(clipboard);
  wipeString(written);
}

CommandOutcome::~CommandOutcome() {
  wipeString(text);
  wipeString(clipboard);
}

const Entry& liveEntry(const CommittedVault& vault, std::string_view id) {
  const Entry* entry = vault.find(id);
  if (entry == nullptr) throw UserError(action_messages::kNoAccount);
  if (entry->deleted) throw std::invalid_argument("the account is in the Trash");
  return *entry;
}

std::span<const CommandSpec> commandTable() { return kTable; }

const CommandSpec* findCommand(std::string_view name) {
  for (const CommandSpec& row : kTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

CommandOutcome runHandler(const CommandSpec& row, CommandContext& context,
                          CommandCall& call) noexcept {
  CommandOutcome outcome;
  try {
    if (row.handler == nullptr) throw std::logic_error("command without a handler");
    CommandReply reply = row.handler(context, call);
    if (reply.written.empty()) {
      outcome.text = row.secret_reply ? dumpSecretReply(reply.value) : reply.value.dump();
    } else {
      outcome.text.swap(reply.written);
    }
    outcome.clipboard = std::move(reply.clipboard);
    outcome.ok = true;
  } catch (const UserError& e) {
    try {
      outcome.text = e.what();
    } catch (...) {
      outcome.text.clear();
    }
  } catch (...) {
    outcome.text.clear();
  }
  wipeJson(call.args);
  return outcome;
}

}  // namespace qiro::host
