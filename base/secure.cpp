#include "base/secure.h"

#include <openssl/crypto.h>

namespace qiro {

void secureWipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void wipeString(std::string& text) noexcept {
  secureWipe(text.data(), text.capacity());
  text.clear();
}

bool VaultKey::operator==(const VaultKey& other) const noexcept {
  return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kSize) == 0;
}

}  // namespace qiro
