#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "vault/document.h"

namespace qiro {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string newUuid() {
  // Drawn from the random source in batches: an import makes thousands of ids, and one call
  // per id cost more than the rest of making the entry. A forked child draws its own.
  struct Pool {
    std::array<unsigned char, std::size_t{16} * 256> bytes{};
    std::size_t used = bytes.size();
    pid_t owner = 0;
  };
  thread_local Pool pool;
  if (pool.used == pool.bytes.size() || pool.owner != ::getpid()) {
    if (RAND_bytes(pool.bytes.data(), static_cast<int>(pool.bytes.size())) != 1) {
      throw std::runtime_error("secure random source failed");
    }
    pool.used = 0;
    pool.owner = ::getpid();
  }
  std::array<unsigned char, 16> b{};
  std::copy_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), b.size(), b.begin());
  pool.used += b.size();
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

bool isUuid(std::string_view s) {
  if (s == "00000000-0000-0000-0000-000000000000" || s == "ffffffff-ffff-ffff-ffff-ffffffffffff") {
    return true;
  }
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !isHex(s[i])) return false;
  }
  const char version = s[14];
  const char variant = s[19];
  return version >= '1' && version <= '8' &&
         std::string_view("89abAB").find(variant) != std::string_view::npos;
}

}  // namespace qiro
