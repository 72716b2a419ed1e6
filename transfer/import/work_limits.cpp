#include "transfer/import/work_limits.h"

#include <sodium.h>

#include "base/user_error.h"
#include "transfer/import/messages.h"

namespace qiro::import_cipher {
namespace {

[[noreturn]] void tooMuchWork() { throw UserError(encrypted_messages::kTooMuchWork); }

}  // namespace

void checkScryptCost(std::uint64_t n, std::uint64_t r, std::uint64_t p) {
  if (n < 2 || (n & (n - 1)) != 0 || r == 0 || p == 0) {
    throw UserError(encrypted_messages::kDamaged);
  }
  if (n > kMaxScryptN || p > kMaxScryptP) tooMuchWork();
  // OpenSSL's own count of what it allocates: the block of every lane and N + 2 blocks.
  if (r > kMaxMemoryBytes / 128 / (n + 2 + p)) tooMuchWork();
}

void checkPbkdf2Cost(std::uint64_t iterations) {
  if (iterations == 0) throw UserError(encrypted_messages::kDamaged);
  if (iterations > kMaxPbkdf2Iterations) tooMuchWork();
}

void checkArgon2idCost(std::uint64_t passes, std::uint64_t memory, std::uint64_t lanes) {
  if (memory > kMaxMemoryBytes || passes > kMaxArgonPasses || lanes > kMaxArgonLanes) {
    tooMuchWork();
  }
  if (memory < crypto_pwhash_MEMLIMIT_MIN || passes < crypto_pwhash_OPSLIMIT_MIN || lanes == 0 ||
      memory / lanes < 8192) {
    throw UserError(encrypted_messages::kDamaged);
  }
}

}  // namespace qiro::import_cipher
