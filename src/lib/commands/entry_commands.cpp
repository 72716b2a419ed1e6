// The editor's commands (save, a link's fields) and the transfer QR codes: one account's, or
// every account's as Google Authenticator transfer codes.
#include "base/secure.h"
#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "qr/transfer_image.h"
#include "transfer/export/migration_link.h"
#include "vault/entry_form.h"
#include "vault/entry_link.h"

namespace qiro::host::commands {

namespace {

// Members of the page's entry view that the form does not set: the core keeps or makes them.
bool keptByCore(std::string_view name) {
  return name == "id" || name == "created" || name == "tags" || name == "deleted" ||
         name == "order" || name == "used" || name == "lastUsed";
}

template <class T>
T parsed(std::optional<T> value, std::string_view name) {
  if (!value) throw std::invalid_argument(std::string(name) + " has no known value");
  return *value;
}

// The form's fields as the page sends them (the names of the entry view).
PartialEntry formFields(const nlohmann::json& draft) {
  PartialEntry p;
  for (const auto& [name, value] : draft.items()) {
    if (keptByCore(name)) continue;
    if (name == "alias" && value.is_null()) continue;
    const bool text = value.is_string();
    if (name == "issuer" && text) {
      p.issuer = value.get<std::string>();
    } else if (name == "account" && text) {
      p.account = value.get<std::string>();
    } else if (name == "alias" && text) {
      p.alias = value.get<std::string>();
    } else if (name == "note" && text) {
      p.note = value.get<std::string>();
    } else if (name == "type" && text) {
      p.type = parsed(entryTypeFromString(value.get<std::string>()), name);
    } else if (name == "algorithm" && text) {
      p.algorithm = parsed(entryAlgorithmFromString(value.get<std::string>()), name);
    } else if ((name == "digits" || name == "period" || name == "counter") && value.is_number()) {
      (name == "digits" ? p.digits : name == "period" ? p.period : p.counter) = value.get<double>();
    } else if (name == "favorite" && value.is_boolean()) {
      p.favorite = value.get<bool>();
    } else {
      throw std::invalid_argument("draft member " + name);
    }
  }
  return p;
}

}  // namespace

CommandReply saveEntry(CommandContext& c, CommandCall& call) {
  const std::string mode = args::takeText(call.args, "mode");
  if (mode != "add" && mode != "edit") throw std::invalid_argument("mode");
  const nlohmann::json& draft = args::object(call.args, "draft");
  std::string secretText = args::takeText(call.args, "secretText");
  const std::string tagsText = args::takeText(call.args, "tagsText");
  const nlohmann::json& touched = args::object(call.args, "touched");
  const ScopedWipe wipe(secretText);

  EntryForm form;
  form.fields = formFields(draft);
  form.secretText = secretText;
  form.tagsText = tagsText;
  form.counterChanged = args::boolean(touched, "counter");
  form.favoriteChanged = args::boolean(touched, "favorite");

  // On the vault lane: the committed vault is the one this save applies to.
  const CommittedPtr vault = c.session.unlockedVault();
  const Entry* stored = nullptr;
  if (mode == "edit") {
    const auto id = draft.find("id");
    if (id == draft.end() || !id->is_string()) throw std::invalid_argument("draft.id");
    stored = vault->find(id->get_ref<const std::string&>());
    if (stored == nullptr) throw UserError(action_messages::kNoAccount);
  }
  Entry entry = entryFromForm(form, stored);
  const ScopedWipe wipeSaved(entry);
  return storeChange(c, VaultAction::put(entry));
}

CommandReply linkEntry(CommandContext&, CommandCall& call) {
  std::string text = args::takeText(call.args, "text");
  const ScopedWipe wipe(text);
  Entry e = entryFromLink(text);
  CommandReply reply(nlohmann::json{{"issuer", e.issuer},
                                    {"account", e.account},
                                    {"secret", e.secret},
                                    {"type", toString(e.type)},
                                    {"algorithm", toString(e.algorithm)},
                                    {"digits", e.digits},
                                    {"period", e.period},
                                    {"counter", e.counter}});
  wipeEntry(e);
  return reply;
}

CommandReply transferQr(CommandContext& c, CommandCall& call) {
  const std::string id = args::takeText(call.args, "id");
  const CommittedPtr vault = c.session.unlockedVault();
  const Entry& entry = liveEntry(*vault, id);
  std::string link = buildOtpauthLink(entry);
  const ScopedWipe wipe(link);
  std::vector<std::uint8_t> png = transferQrPng(link);
  CommandReply reply(nlohmann::json{
      {"png", pngDataUrl(png)}, {"issuer", entry.issuer}, {"account", entry.account}});
  secureWipe(png.data(), png.size());
  return reply;
}

CommandReply transferBatch(CommandContext& c, CommandCall&) {
  const CommittedPtr vault = c.session.unlockedVault();
  const MigrationExport batch = migrationExport(vault->document().entries);
  nlohmann::json codes = nlohmann::json::array();
  for (const WipingString& link : batch.links) {
    std::vector<std::uint8_t> png = transferQrPng({link.data(), link.size()});
    codes.push_back(pngDataUrl(png));
    secureWipe(png.data(), png.size());
  }
  return nlohmann::json{{"codes", std::move(codes)}, {"excluded", batch.excluded}};
}

}  // namespace qiro::host::commands
