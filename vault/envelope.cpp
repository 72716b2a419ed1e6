#include "vault/envelope.h"

#include <nettle/pbkdf2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "base/base64.h"
#include "base/json_input.h"
#include "base/text.h"
#include "base/user_error.h"

namespace qiro {
namespace {

namespace msg = envelope_messages;

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// The members between the app id and the salt, as written, and the same fixed part of the
// associated data: the KDF and its count, named once.
const std::string& fixedMembers() {
  static const std::string text = R"(,"kdf":")" + std::string(kEnvelopeKdf) + R"(","iterations":)" +
                                  std::to_string(kKdfIterations) + R"(,"salt":")";
  return text;
}

std::string associatedData(std::string_view app, std::string_view salt) {
  static const std::string kdf =
      ":" + std::string(kEnvelopeKdf) + ":" + std::to_string(kKdfIterations) + ":";
  std::string ad;
  ad.reserve(kAssociatedDataPrefix.size() + app.size() + kdf.size() + salt.size());
  ad += kAssociatedDataPrefix;
  ad += app;
  ad += kdf;
  ad += salt;
  return ad;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx newCipherCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::runtime_error("cipher context allocation failed");
  return ctx;
}

int checkedInt(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::runtime_error("cipher input too large");
  }
  return static_cast<int>(size);
}

void randomBytes(std::uint8_t* out, std::size_t size) {
  if (RAND_bytes(out, checkedInt(size)) != 1) throw std::runtime_error("random source failed");
}

// Encrypts plaintext; returns ciphertext followed by the tag.
std::vector<std::uint8_t> gcmSeal(const VaultKey& key, const std::uint8_t* nonce,
                                  std::string_view ad, const std::uint8_t* plain,
                                  std::size_t size) {
  auto ctx = newCipherCtx();
  std::vector<std::uint8_t> out(size + kTagBytes);
  int len = 0;
  bool ok =
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(ad.data()),
                        checkedInt(ad.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain, checkedInt(size)) == 1;
  int tail = 0;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + size) == 1;
  if (!ok) throw std::runtime_error("encryption failed");
  return out;
}

}  // namespace

VaultKey deriveKey(std::string_view passphrase, std::string_view salt, std::uint32_t iterations) {
  SecureBytes saltBytes;
  if (!base64::decode(salt, saltBytes)) throw UserError(msg::kInvalid);
  VaultKey key;
  pbkdf2_hmac_sha256(passphrase.size(), reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                     iterations, saltBytes.size(), saltBytes.data(), VaultKey::kSize, key.data());
  return key;
}

NewKey newKey(std::string_view passphrase, std::uint32_t iterations) {
  const std::size_t units = utf16Length(passphrase);
  if (units < kMinPassphraseLength || units > kMaxPassphraseLength)
    throw UserError(msg::kPassphraseLength);
  std::uint8_t salt[kSaltBytes];
  randomBytes(salt, sizeof salt);
  NewKey result;
  result.salt = base64::encode(salt, sizeof salt);
  result.key = deriveKey(passphrase, result.salt, iterations);
  return result;
}

VaultEnvelope sealDocument(const VaultDocument& document, const VaultKey& key,
                           std::string_view salt, std::string_view appId) {
  // Written straight into a wiping buffer: a growing text would free unwiped copies of
  // the plaintext.
  WipingString plain;
  serializeVault(document, plain);
  if (plain.size() > kMaxPlaintextBytes) throw UserError(msg::kVaultFull);
  return sealPlaintext(plain, key, salt, appId);
}

VaultEnvelope sealPlaintext(std::string_view plaintext, const VaultKey& key, std::string_view salt,
                            std::string_view appId) {
  std::uint8_t nonce[kNonceBytes];
  randomBytes(nonce, sizeof nonce);
  const std::vector<std::uint8_t> sealed =
      gcmSeal(key, nonce, associatedData(appId, salt),
              reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size());
  VaultEnvelope envelope;
  envelope.app = std::string(appId);
  envelope.salt = std::string(salt);
  envelope.iv = base64::encode(nonce, sizeof nonce);
  envelope.ciphertext = base64::encode(sealed.data(), sealed.size());
  return envelope;
}

std::string envelopeText(const VaultEnvelope& envelope) {
  // Written by hand rather than through a JSON tree: the members are fixed and the
  // ciphertext can be 7 MB. base64 never needs escaping; the app id is checked below.
  for (char c : envelope.app) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return nlohmann::ordered_json{{"version", 1},
                                    {"app", envelope.app},
                                    {"kdf", kEnvelopeKdf},
                                    {"iterations", kKdfIterations},
                                    {"salt", envelope.salt},
                                    {"iv", envelope.iv},
                                    {"ciphertext", envelope.ciphertext}}
          .dump();
    }
  }
  std::string text;
  text.reserve(96 + envelope.app.size() + envelope.salt.size() + envelope.iv.size() +
               envelope.ciphertext.size());
  text += R"({"version":1,"app":")";
  text += envelope.app;
  text += '"';
  text += fixedMembers();
  text += envelope.salt;
  text += R"(","iv":")";
  text += envelope.iv;
  text += R"(","ciphertext":")";
  text += envelope.ciphertext;
  text += "\"}";
  return text;
}

namespace {

// Our own writer's exact output, read without building a JSON tree (a 7 MB ciphertext
// would be copied character by character). Anything else (other spacing, member order,
// escapes) returns false and goes through the JSON reader; for a text that matches, both
// ways give the same result.
bool readCanonical(std::string_view text, VaultEnvelope& out) {
  const auto literal = [&](std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
  };
  // One table lookup a character: the ciphertext is megabytes long and read at every unlock.
  static constexpr auto kCoded = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
      table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '/' || c == '=';
    }
    return table;
  }();
  const auto value = [&](std::string& into, bool base64Only) {
    const std::size_t end = text.find('"');
    if (end == std::string_view::npos) return false;
    const std::string_view body = text.substr(0, end);
    const bool plain =
        base64Only ? std::all_of(body.begin(), body.end(),
                                 [](char c) { return kCoded[static_cast<unsigned char>(c)]; })
                   : std::all_of(body.begin(), body.end(), [](char c) {
                       const auto u = static_cast<unsigned char>(c);
                       return u >= 0x20 && u != '\\' && u < 0x80;
                     });
    if (!plain) return false;
    into.assign(body);
    text.remove_prefix(end + 1);
    return true;
  };
  return literal(R"({"version":1,"app":")") && value(out.app, false) && literal(fixedMembers()) &&
         value(out.salt, true) && literal(R"(,"iv":")") && value(out.iv, true) &&
         literal(R"(,"ciphertext":")") && value(out.ciphertext, true) && text == "}";
}

// Steps 5 to 7 of reading: the form, the decoding and the sizes of the three coded members.
// `charactersChecked`: every character is already known to be of the alphabet or "=", so
// only the place of the "=" and the length decide (no further pass over 7 MB).
void checkCodedMembers(const std::string* const (&coded)[3], bool charactersChecked = false) {
  for (const auto* v : coded) {
    bool ok;
    if (charactersChecked) {
      const auto pad = v->find('=');
      ok = pad != 0 &&
           (pad == std::string::npos ||
            (v->size() - pad <= 2 && v->find_first_not_of('=', pad) == std::string::npos));
    } else {
      ok = base64::isAlphabetText(*v);
    }
    if (!ok) throw UserError(msg::kInvalid);
  }
  std::size_t sizes[3] = {};
  for (int i = 0; i < 3; ++i) {
    std::optional<std::size_t> size;
    if (charactersChecked) {
      // Alphabet characters then at most two "=": forgiving decoding strips the padding only
      // from a length that is a multiple of four, and refuses a remainder of one.
      const std::string& v = *coded[i];
      const std::size_t pads = v.size() - std::min(v.size(), v.find('='));
      const std::size_t body = v.size() % 4 == 0 ? v.size() - pads : v.size();
      if (body == v.size() - pads && body % 4 != 1) size = body * 6 / 8;
    } else {
      size = base64::decodedSize(*coded[i]);
    }
    if (!size) throw UserError(msg::kBadBase64);
    sizes[i] = *size;
  }
  if (sizes[0] != kSaltBytes || sizes[1] != kNonceBytes || sizes[2] < kTagBytes) {
    throw UserError(msg::kInvalid);
  }
}

}  // namespace

VaultEnvelope readEnvelope(std::string_view text, std::string_view expectedAppId) {
  if (text.size() > kMaxEnvelopeChars && utf16Length(text) > kMaxEnvelopeChars) {
    throw UserError(msg::kTooLarge);
  }
  if (VaultEnvelope fast; readCanonical(text, fast)) {
    if (fast.app != expectedAppId) throw UserError(msg::kUnsupported);
    checkCodedMembers({&fast.salt, &fast.iv, &fast.ciphertext}, /*charactersChecked=*/true);
    return fast;
  }
  nlohmann::json value;
  try {
    value = parseBoundedJson(text, msg::kTooDeep, /*exceptions=*/true);
  } catch (const JsonTextError& e) {
    // A number too large for a double among them: the reader refuses what a script engine
    // would read as Infinity.
    throw UserError(std::string(msg::kNotJson) + " (at byte " + std::to_string(e.byte) + ")");
  }

  const auto isNumber = [](const nlohmann::json* v, double expected) {
    return v != nullptr && v->is_number() && v->get<double>() == expected;
  };
  const auto isText = [](const nlohmann::json* v, std::string_view expected) {
    return v != nullptr && v->is_string() && v->get_ref<const std::string&>() == expected;
  };
  const auto member = [&](const char* name) -> nlohmann::json* {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
  };
  if (!isNumber(member("version"), 1) || !isText(member("app"), expectedAppId) ||
      !isText(member("kdf"), kEnvelopeKdf) || !isNumber(member("iterations"), kKdfIterations)) {
    throw UserError(msg::kUnsupported);
  }
  // version, app, kdf and iterations are present, so the sorted member list equals
  // "app,ciphertext,iterations,iv,kdf,salt,version" exactly when these three are the others.
  if (value.size() != 7 || !member("salt") || !member("iv") || !member("ciphertext")) {
    throw UserError(msg::kUnexpectedFields);
  }
  nlohmann::json* const coded[] = {member("salt"), member("iv"), member("ciphertext")};
  for (const auto* v : coded) {
    if (!v->is_string()) throw UserError(msg::kInvalid);
  }
  checkCodedMembers({&coded[0]->get_ref<const std::string&>(),
                     &coded[1]->get_ref<const std::string&>(),
                     &coded[2]->get_ref<const std::string&>()});
  VaultEnvelope envelope;
  envelope.app = std::string(expectedAppId);
  envelope.salt = std::move(coded[0]->get_ref<std::string&>());
  envelope.iv = std::move(coded[1]->get_ref<std::string&>());
  envelope.ciphertext = std::move(coded[2]->get_ref<std::string&>());
  return envelope;
}

VaultDocument openEnvelope(const VaultEnvelope& envelope, const VaultKey& key) {
  SecureBytes nonce, sealed;
  if (!base64::decode(envelope.iv, nonce) || !base64::decode(envelope.ciphertext, sealed) ||
      nonce.size() != kNonceBytes || sealed.size() < kTagBytes) {
    throw UserError(msg::kInvalid);
  }
  const std::string ad = associatedData(envelope.app, envelope.salt);
  const std::size_t size = sealed.size() - kTagBytes;
  SecureBytes plain(size + 1);  // +1: EVP wants a non-null output even for empty input
  auto ctx = newCipherCtx();
  int len = 0;
  bool ok =
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(ad.data()),
                        checkedInt(ad.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed.data(), checkedInt(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, sealed.data() + size) == 1;
  int tail = 0;
  if (!ok || EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1) {
    throw EnvelopeAuthError();
  }
  plain.resize(size);

  std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
  WipingString repaired;
  if (!isStrictUtf8(text)) {
    appendValidUtf8(repaired, text);
    text = {repaired.data(), repaired.size()};
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return parseVault(text);
}

}  // namespace qiro
