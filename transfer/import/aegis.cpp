#include "transfer/import/aegis.h"

#include <vector>

#include "base/user_error.h"
#include "transfer/import/cipher.h"
#include "transfer/import/fields.h"
#include "transfer/import/messages.h"
#include "transfer/import/work_limits.h"

namespace qiro::aegis {
namespace {

namespace f = encrypted_fields;
using namespace import_cipher;

constexpr std::uint64_t kPasswordSlot = 1;
// Each password slot is a derivation of its own: the bound on one derivation's cost would
// mean little if a file could ask for thousands. Aegis writes one.
constexpr std::size_t kMaxPasswordSlots = 4;

struct PasswordSlot {
  SecureBytes salt, wrapped, nonce, tag;
  std::uint64_t n, r, p;
};

// Everything but the ciphers, so that a broken or costly vault is refused before any work.
struct Vault {
  std::vector<PasswordSlot> slots;
  SecureBytes nonce, tag, sealed;
};

Vault readVault(std::string_view text) {
  const nlohmann::json vault = f::parse(text);
  if (f::count(vault, "version") != 1) {
    throw UserError(encrypted_messages::unsupportedVersion("Aegis"));
  }
  const nlohmann::json& header = f::member(vault, "header");
  const nlohmann::json& params = f::member(header, "params");
  Vault out{
      {}, f::hex(params, "nonce", 12), f::hex(params, "tag", 16), f::base64(f::text(vault, "db"))};
  const nlohmann::json& slots = f::member(header, "slots");
  if (!slots.is_array()) f::damaged();
  for (const nlohmann::json& slot : slots) {
    if (f::count(slot, "type") != kPasswordSlot) continue;
    const nlohmann::json& keyParams = f::member(slot, "key_params");
    PasswordSlot s{
        f::hex(slot, "salt"),         f::hex(slot, "key", 32), f::hex(keyParams, "nonce", 12),
        f::hex(keyParams, "tag", 16), f::count(slot, "n"),     f::count(slot, "r"),
        f::count(slot, "p")};
    checkScryptCost(s.n, s.r, s.p);
    out.slots.push_back(std::move(s));
  }
  if (out.slots.empty()) f::damaged();
  if (out.slots.size() > kMaxPasswordSlots) throw UserError(encrypted_messages::kTooMuchWork);
  return out;
}

}  // namespace

void checkVault(std::string_view text) { (void)readVault(text); }

WipingString openVault(std::string_view text, std::string_view password) {
  const Vault vault = readVault(text);
  // The master key from the first password slot the password opens.
  std::optional<SecureBytes> key;
  for (const PasswordSlot& slot : vault.slots) {
    const SecureBytes wrapper = scrypt(password, bytes(slot.salt), slot.n, slot.r, slot.p, 32);
    key = openAesGcm(bytes(wrapper), bytes(slot.nonce), bytes(slot.wrapped), bytes(slot.tag));
    if (key) break;
  }
  if (!key) throw UserError(encrypted_messages::kWrongPassword);
  const auto content =
      openAesGcm(bytes(*key), bytes(vault.nonce), bytes(vault.sealed), bytes(vault.tag));
  if (!content) throw UserError(encrypted_messages::kWrongPassword);
  return f::plainText(*content, R"({"db":)", "}");
}

}  // namespace qiro::aegis
