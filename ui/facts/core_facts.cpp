// Writes the facts the page shares with the core as a TypeScript module, read from the
// core's own constants: the texts both show, the limits the page checks before it reads a
// file, and a new entry's defaults and the editor's bounds from the field-rule table.
//
//   qiro-core-facts OUT          writes OUT
//   qiro-core-facts --check OUT  exit 1 when OUT is not what would be written
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "otp/messages.h"
#include "qr/decode.h"
#include "qr/transfer_image.h"
#include "transfer/export_flow.h"
#include "transfer/import.h"
#include "transfer/import_text.h"
#include "ui/facts/generated_module.h"
#include "vault/actions.h"
#include "vault/entry_list.h"
#include "vault/envelope.h"
#include "vault/field_rules.h"
#include "vault/session.h"
#include "vault/store.h"

namespace {

using namespace qiro;

struct Text {
  std::string_view name;
  std::string_view text;
};

// The page's name for each text it shares with the core.
constexpr Text kTexts[] = {
    {"ACCOUNT_GONE", action_messages::kNoAccount},
    {"SAME_SECRET", action_messages::kSameSecret},
    {"ACCOUNTS_IMPORTED", import_messages::kImported},
    {"IMPORT_FAILED", import_messages::kCouldNotImport},
    {"IMPORT_READ_FAILED", import_messages::kCouldNotRead},
    {"IMPORT_TOO_LARGE", import_messages::kTooLarge},
    {"IMAGE_TOO_LARGE", qr_messages::kFileTooLarge},
    {"IMAGE_UNREADABLE", qr_messages::kUnreadable},
    {"QR_FAILED", transfer_image_messages::kCannotCreate},
    {"BACKUP_TOO_LARGE", envelope_messages::kTooLarge},
    {"STORE_FAILED", store_messages::kCannotOpen},
    {"UNLOCK_FAILED", session_messages::kCouldNotUnlock},
    {"CREATE_FAILED", session_messages::kCouldNotCreate},
    {"PASSPHRASES_DIFFER", session_messages::kMismatch},
    {"VAULT_LOCKED", session_messages::kLocked},
    {"EXPORT_FAILED", session_messages::kCouldNotExport},
    {"RESTORE_FAILED", session_messages::kCouldNotRestore},
    {"CHANGE_FAILED", session_messages::kCouldNotChange},
    {"PLAINTEXT_EXPORTED", kPlaintextExportNotice},
    {"NO_SECRET", otp_messages::kNoSecret},
    {"SECRET_ALPHABET", otp_messages::kAlphabet},
    {"SECRET_TOO_SHORT", otp_messages::kShortSecret},
    {"SECRET_NONCANONICAL", rule_messages::kSecret},
    {"NO_MATCH", list_messages::kNoMatch},
};

struct Limit {
  std::string_view name;
  std::uint64_t value;
};

constexpr Limit kLimits[] = {
    {"IMPORT_MAX_BYTES", kMaxImportLength},   {"IMAGE_MAX_BYTES", kMaxImageFileBytes},
    {"BACKUP_MAX_BYTES", kMaxEnvelopeChars},  {"PASSPHRASE_MIN", kMinPassphraseLength},
    {"PASSPHRASE_MAX", kMaxPassphraseLength},
};

// What the editor fills in for a new entry and what it bounds.
constexpr std::string_view kDefaulted[] = {"type", "algorithm", "digits", "period", "counter"};
constexpr std::string_view kBounded[] = {"alias", "digits", "period", "counter"};

// A single-quoted script string; the core's texts keep their typographic characters.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string whole(double d) { return std::to_string(static_cast<std::int64_t>(d)); }

// A member of a new entry as a script literal.
std::string defaultOf(const FieldRule<Entry>& rule) {
  const Entry& fresh = entryStart();
  return std::visit(
      [&fresh](auto member) -> std::string {
        const auto& value = fresh.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_enum_v<T>) {
          return quoted(toString(value));
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
          return std::to_string(value);
        } else {
          throw std::logic_error("no script literal for this field's default");
        }
      },
      rule.member);
}

std::string module() {
  std::ostringstream out;
  out << "// Made by ui/facts/core_facts.cpp from the core's own constants; do not edit. Every "
         "build\n"
         "// bundles a fresh copy; the test ui_facts fails when this one is stale (it says how to\n"
         "// refresh it).\n\n"
         "// Texts the core and the page both show.\n";
  for (const Text& t : kTexts) out << "export const " << t.name << " = " << quoted(t.text) << ";\n";
  out << "\n// Sizes in bytes; passphrase lengths in UTF-16 code units.\n";
  for (const Limit& l : kLimits) out << "export const " << l.name << " = " << l.value << ";\n";
  out << "\n/** A new entry's code fields. */\nexport const ENTRY_DEFAULTS = {\n";
  for (std::string_view name : kDefaulted)
    out << "  " << name << ": " << defaultOf(entryRule(name)) << ",\n";
  out << "} as const;\n\n/** Lengths in UTF-16 code units, numbers inclusive. */\nexport const "
         "ENTRY_BOUNDS = {\n";
  for (std::string_view name : kBounded) {
    const auto& rule = entryRule(name);
    out << "  " << name << ": { min: " << whole(rule.min) << ", max: " << whole(rule.max)
        << " },\n";
  }
  out << "} as const;\n\n/** What a Steam entry's code fields always hold. */\nexport const "
         "STEAM_CODE = { algorithm: "
      << quoted(toString(kSteamCode.algorithm)) << ", period: " << kSteamCode.period
      << ", digits: " << kSteamCode.digits << " } as const;\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  return qiro::facts::writeOrCheck(argc, argv, module(), "the core");
}
