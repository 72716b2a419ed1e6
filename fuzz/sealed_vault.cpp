// Opening an envelope past its authentication: the fuzz bytes are sealed as the plaintext
// under a fixed key, so opening reaches the UTF-8 repair and parseVault of the decrypted
// text. Every outcome is a document or a UserError; an opened document passes the in-memory
// checks and seals and opens again to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/user_error.h"
#include "vault/envelope.h"

namespace {

const qiro::VaultKey& fixedKey() {
  static const qiro::VaultKey key = [] {
    qiro::VaultKey k;
    for (std::size_t i = 0; i < qiro::VaultKey::kSize; ++i)
      k.data()[i] = static_cast<std::uint8_t>(i);
    return k;
  }();
  return key;
}

constexpr std::string_view kSalt = "AAECAwQFBgcICQoLDA0ODw==";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view plaintext(reinterpret_cast<const char*>(data), size);
  const auto envelope =
      qiro::readEnvelope(qiro::envelopeText(qiro::sealPlaintext(plaintext, fixedKey(), kSalt)));
  qiro::VaultDocument document;
  try {
    document = qiro::openEnvelope(envelope, fixedKey());
  } catch (const qiro::EnvelopeAuthError&) {
    std::abort();  // sealed under this very key
  } catch (const qiro::UserError&) {
    return 0;
  }
  qiro::validateVault(document);
  if (qiro::openEnvelope(qiro::sealDocument(document, fixedKey(), kSalt), fixedKey()) != document) {
    std::abort();
  }
  return 0;
}
