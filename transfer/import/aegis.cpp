#include "transfer/import/aegis.h"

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

// The master key from the first password slot the password opens.
std::optional<SecureBytes> masterKey(const nlohmann::json& slots, std::string_view password) {
  if (!slots.is_array()) f::damaged();
  // Every slot's cost is checked before any is derived.
  std::vector<const nlohmann::json*> passwordSlots;
  for (const nlohmann::json& slot : slots) {
    if (f::count(slot, "type") != kPasswordSlot) continue;
    checkScryptCost(f::count(slot, "n"), f::count(slot, "r"), f::count(slot, "p"));
    passwordSlots.push_back(&slot);
  }
  if (passwordSlots.empty()) f::damaged();
  for (const nlohmann::json* slot : passwordSlots) {
    const SecureBytes salt = f::hex(*slot, "salt");
    const SecureBytes wrapped = f::hex(*slot, "key", 32);
    const nlohmann::json& params = f::member(*slot, "key_params");
    const SecureBytes nonce = f::hex(params, "nonce", 12), tag = f::hex(params, "tag", 16);
    const SecureBytes wrapper = scrypt(password, bytes(salt), f::count(*slot, "n"),
                                       f::count(*slot, "r"), f::count(*slot, "p"), 32);
    if (auto key = openAesGcm(bytes(wrapper), bytes(nonce), bytes(wrapped), bytes(tag))) {
      return key;
    }
  }
  return std::nullopt;
}

}  // namespace

WipingString openVault(std::string_view text, std::string_view password) {
  const nlohmann::json vault = f::parse(text);
  if (f::count(vault, "version") != 1) {
    throw UserError(encrypted_messages::unsupportedVersion("Aegis"));
  }
  const nlohmann::json& header = f::member(vault, "header");
  const nlohmann::json& params = f::member(header, "params");
  const SecureBytes nonce = f::hex(params, "nonce", 12), tag = f::hex(params, "tag", 16);
  const SecureBytes sealed = f::base64(f::text(vault, "db"));
  const auto key = masterKey(f::member(header, "slots"), password);
  if (!key) throw UserError(encrypted_messages::kWrongPassword);
  const auto content = openAesGcm(bytes(*key), bytes(nonce), bytes(sealed), bytes(tag));
  if (!content) throw UserError(encrypted_messages::kWrongPassword);
  return f::plainText(*content, R"({"db":)", "}");
}

}  // namespace qiro::aegis
