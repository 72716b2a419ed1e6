#include "base/secure.h"

#include <openssl/crypto.h>

#include <new>

namespace qiro {

namespace {

// Keys of 32 bytes, salts of 24 and passphrases of up to 3 KB, a few of each at a time; a
// power of two, as OpenSSL asks. Within the 64 KiB that RLIMIT_MEMLOCK allows by default.
constexpr std::size_t kSecretHeapBytes = 32768;
constexpr std::size_t kSecretHeapMinimum = 16;

}  // namespace

bool lockSecretMemory() noexcept {
  if (CRYPTO_secure_malloc_initialized() == 1) return true;
  return CRYPTO_secure_malloc_init(kSecretHeapBytes, kSecretHeapMinimum) == 1;
}

namespace secret_memory_detail {

void* allocate(std::size_t bytes) {
  if (CRYPTO_secure_malloc_initialized() == 1) {
    if (void* p = OPENSSL_secure_malloc(bytes)) return p;
  }
  // Full or not set up: the ordinary heap, still wiped when freed.
  if (void* p = OPENSSL_malloc(bytes)) return p;
  throw std::bad_alloc();
}

void release(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (CRYPTO_secure_allocated(p) == 1) {
    OPENSSL_secure_clear_free(p, bytes);
  } else {
    OPENSSL_clear_free(p, bytes);
  }
}

}  // namespace secret_memory_detail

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
