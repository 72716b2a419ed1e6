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

constexpr std::array kTable{
    CommandSpec{"norvo_window", Lane::Main, Arrival::None, nullptr},
    CommandSpec{"auth_start", Lane::Vault, Arrival::None, start},
    CommandSpec{"auth_store_path", Lane::Main, Arrival::None, storePath},
    CommandSpec{"auth_submit", Lane::Vault, Arrival::TakeAttempt, submit},
    CommandSpec{"auth_cancel", Lane::Main, Arrival::CancelAttempt, cancel},
    CommandSpec{"auth_dispatch", Lane::Vault, Arrival::None, dispatch},
    CommandSpec{"auth_idle", Lane::Vault, Arrival::None, idle},
    CommandSpec{"auth_lock", Lane::Vault, Arrival::CancelAttempt, lock},
    CommandSpec{"auth_codes", Lane::Read, Arrival::None, codes},
    CommandSpec{"auth_copy", Lane::Read, Arrival::None, copy},
    CommandSpec{"auth_entry_secret", Lane::Read, Arrival::None, entrySecret, true},
    CommandSpec{"auth_save_entry", Lane::Vault, Arrival::None, saveEntry},
    CommandSpec{"auth_link_entry", Lane::Read, Arrival::None, linkEntry, true},
    CommandSpec{"auth_transfer_qr", Lane::Read, Arrival::None, transferQr},
    CommandSpec{"auth_transfer_batch", Lane::Read, Arrival::None, transferBatch},
    CommandSpec{"auth_qr_image", Lane::Qr, Arrival::None, qrImage, true},
    CommandSpec{"auth_screen_qr", Lane::Qr, Arrival::DropOnLock, screenQr, true, Source::Screen},
    CommandSpec{"auth_paste_qr", Lane::Qr, Arrival::DropOnLock, pasteQr, true, Source::Clipboard},
    CommandSpec{"auth_import_preview", Lane::Read, Arrival::None, importPreview},
    CommandSpec{"auth_import_decrypt", Lane::Read, Arrival::None, importDecrypt},
    CommandSpec{"auth_import", Lane::Vault, Arrival::None, importAccounts},
    CommandSpec{"auth_import_file", Lane::Read, Arrival::DropOnLock, importFile, false,
                Source::ImportFile},
    CommandSpec{"auth_backup", Lane::Vault, Arrival::None, backup},
    CommandSpec{"auth_restore", Lane::Vault, Arrival::None, restore},
    CommandSpec{"auth_change_passphrase", Lane::Vault, Arrival::None, changePassphrase},
    CommandSpec{"auth_export", Lane::Read, Arrival::None, exportPlaintext},
    CommandSpec{"auth_export_encrypted", Lane::Vault, Arrival::None, exportEncrypted},
    CommandSpec{"auth_clock", Lane::Read, Arrival::None, clock},
};

}  // namespace

CommandReply::~CommandReply() {
  args::wipe(value);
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
  args::wipe(call.args);
  return outcome;
}

}  // namespace qiro::host
