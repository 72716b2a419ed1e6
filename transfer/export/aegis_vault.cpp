#include "transfer/export/aegis_vault.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "base/base64.h"
#include "base/secure_json.h"
#include "base/text.h"
#include "base/user_error.h"
#include "otp/code_params.h"
#include "transfer/import/cipher.h"
#include "vault/envelope.h"

namespace qiro::aegis_export {
namespace {

using Json = WipingOrderedJson;

constexpr std::size_t kKeyBytes = 32, kSaltBytes = 32, kNonceBytes = 12, kTagBytes = 16;
constexpr int kContentVersion = 3;
constexpr int kPasswordSlot = 1;

struct Sealed {
  SecureBytes ciphertext;
  std::uint8_t nonce[kNonceBytes];
  std::uint8_t tag[kTagBytes];
};

void randomBytes(std::uint8_t* out, std::size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1)
    throw std::runtime_error("random source failed");
}

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};

Sealed sealAesGcm(const SecureBytes& key, const std::uint8_t* plain, std::size_t size) {
  if (size > 0x7fffffff) throw std::runtime_error("too large to seal");
  Sealed out;
  randomBytes(out.nonce, kNonceBytes);
  out.ciphertext.resize(size);
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0, tail = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out.ciphertext.data(), &len, plain, static_cast<int>(size)) ==
          1 &&
      EVP_EncryptFinal_ex(ctx.get(), out.ciphertext.data() + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.tag) == 1;
  if (!ok) throw std::runtime_error("encryption failed");
  return out;
}

std::string hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

Json keyParams(const Sealed& sealed) {
  Json params = Json::object();
  params["nonce"] = hex(sealed.nonce, kNonceBytes);
  params["tag"] = hex(sealed.tag, kTagBytes);
  return params;
}

Json entryJson(const Entry& e, const std::vector<std::string>& groupIds) {
  Json info = Json::object();
  info["secret"] = e.secret;
  info["algo"] = toString(e.algorithm);
  info["digits"] = e.digits;
  if (e.type == EntryType::Hotp) {
    info["counter"] = e.counter;
  } else {
    info["period"] = e.period;
  }
  Json entry = Json::object();
  entry["type"] = toString(e.type);
  // A fresh id: the vault's own ids stay on this device.
  entry["uuid"] = newUuid();
  entry["name"] = e.account;
  entry["issuer"] = e.issuer;
  entry["note"] = e.note;
  entry["favorite"] = e.favorite;
  entry["icon"] = nullptr;
  entry["icon_mime"] = nullptr;
  entry["icon_hash"] = nullptr;
  entry["info"] = std::move(info);
  entry["groups"] = Json::array();
  for (const std::string& id : groupIds) entry["groups"].push_back(id);
  return entry;
}

}  // namespace

WipingString databaseText(const std::vector<Entry>& entries) {
  Json groups = Json::array();
  std::vector<std::pair<std::string, std::string>> groupIds;  // tag, uuid
  const auto groupId = [&](const std::string& tag) {
    for (const auto& [name, id] : groupIds) {
      if (name == tag) return id;
    }
    groupIds.emplace_back(tag, newUuid());
    Json group = Json::object();
    group["uuid"] = groupIds.back().second;
    group["name"] = tag;
    groups.push_back(std::move(group));
    return groupIds.back().second;
  };
  Json list = Json::array();
  for (const Entry& e : entries) {
    if (e.deleted) continue;
    std::vector<std::string> ids;
    for (const std::string& tag : e.tags) ids.push_back(groupId(tag));
    list.push_back(entryJson(e, ids));
  }
  Json db = Json::object();
  db["version"] = kContentVersion;
  db["entries"] = std::move(list);
  db["groups"] = std::move(groups);
  return db.dump();
}

void checkPassword(std::string_view password) {
  const std::size_t units = utf16Length(password);
  if (units < 14 || units > 1024) throw UserError(envelope_messages::kPassphraseLength);
}

WipingString vaultText(const std::vector<Entry>& entries, std::string_view password) {
  checkPassword(password);

  SecureBytes masterKey(kKeyBytes);
  randomBytes(masterKey.data(), masterKey.size());
  std::uint8_t salt[kSaltBytes];
  randomBytes(salt, kSaltBytes);
  const SecureBytes wrapper =
      import_cipher::scrypt(password, {salt, kSaltBytes}, kScryptN, kScryptR, kScryptP, kKeyBytes);
  const Sealed slotKey = sealAesGcm(wrapper, masterKey.data(), masterKey.size());

  const WipingString plain = databaseText(entries);
  const Sealed db =
      sealAesGcm(masterKey, reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());

  Json slot = Json::object();
  slot["type"] = kPasswordSlot;
  slot["uuid"] = newUuid();
  slot["key"] = hex(slotKey.ciphertext.data(), slotKey.ciphertext.size());
  slot["key_params"] = keyParams(slotKey);
  slot["n"] = kScryptN;
  slot["r"] = kScryptR;
  slot["p"] = kScryptP;
  slot["salt"] = hex(salt, kSaltBytes);

  Json header = Json::object();
  header["slots"] = Json::array({std::move(slot)});
  header["params"] = keyParams(db);
  Json vault = Json::object();
  vault["version"] = 1;
  vault["header"] = std::move(header);
  vault["db"] = base64::encode(db.ciphertext.data(), db.ciphertext.size());
  return vault.dump(4);
}

}  // namespace qiro::aegis_export
