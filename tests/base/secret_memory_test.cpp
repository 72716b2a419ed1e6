#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <fstream>
#include <string>

#include "base/secure.h"

namespace qiro {
namespace {

// Locked pages of this process in kB, as the kernel counts them.
long lockedKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmLck:")) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(SecretMemory, KeysSaltsAndPassphrasesLiveInLockedMemoryWhileItHasRoom) {
  if (!lockSecretMemory()) GTEST_SKIP() << "no lockable memory here (RLIMIT_MEMLOCK)";
  EXPECT_GE(lockedKilobytes(), 32);
  const std::size_t before = CRYPTO_secure_used();
  {
    const VaultKey key;
    const SecretString short_text("short");  // never inline in the object
    const SecretString passphrase("correct horse battery staple");
    SecretString copy = passphrase;
    EXPECT_EQ(copy.view(), "correct horse battery staple");
    for (const void* p :
         {static_cast<const void*>(key.data()), static_cast<const void*>(short_text.data()),
          static_cast<const void*>(passphrase.data()), static_cast<const void*>(copy.data())}) {
      EXPECT_EQ(CRYPTO_secure_allocated(p), 1);
    }
    // Past the heap's room: the ordinary heap, still wiped when freed.
    const SecretString huge(std::string(65536, 'x'));
    EXPECT_EQ(CRYPTO_secure_allocated(huge.data()), 0);
    EXPECT_EQ(huge.size(), 65536U);
    copy = "another passphrase, longer than the first one";
    EXPECT_EQ(CRYPTO_secure_allocated(copy.data()), 1);
  }
  EXPECT_EQ(CRYPTO_secure_used(), before);
}

}  // namespace
}  // namespace qiro
