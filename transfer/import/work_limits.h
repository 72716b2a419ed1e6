#pragma once
// How much work an encrypted export may ask of us. The costs come from the file, so they are
// outside input: each is checked before any key is derived, and past its bound the export is
// refused with "This export asks for more work to decrypt than Qiro Auth allows.".
#include <cstdint>

namespace qiro::import_cipher {

inline constexpr std::uint64_t kMaxMemoryBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxScryptN = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxScryptP = 16;
inline constexpr std::uint64_t kMaxArgonPasses = 64;
// Each lane is a thread of its own in the reference library.
inline constexpr std::uint64_t kMaxArgonLanes = 16;
inline constexpr std::uint64_t kMaxPbkdf2Iterations = 10000000;

// scrypt: N a power of two above 1, r and p at least 1 (else "This export is damaged."); N
// at most 2^20, p at most 16 and at most 1 GiB of memory as OpenSSL counts it.
void checkScryptCost(std::uint64_t n, std::uint64_t r, std::uint64_t p);
// PBKDF2: at least one iteration, at most 10 000 000.
void checkPbkdf2Cost(std::uint64_t iterations);
// Argon2id: at most 1 GiB of memory (bytes), 64 passes and 16 lanes; below libsodium's least
// (8 KiB, one pass), with no lane or with less than 8 KiB a lane, the file is damaged.
void checkArgon2idCost(std::uint64_t passes, std::uint64_t memory, std::uint64_t lanes = 1);

}  // namespace qiro::import_cipher
