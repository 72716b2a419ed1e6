// Unlocking a stored vault (store read, envelope check, key derivation, decryption, parse and
// validation into the session's document) against its unavoidable parts measured alone in
// the same run: the raw PBKDF2-HMAC-SHA256 derivation (Nettle, 600000 iterations), and the
// raw decryption (base64 and AES-256-GCM) plus a plain parse of the plaintext into a JSON
// tree. Prints `goal unlock_N RATIO (bound 1; 0.9 for 10000)` for 100 and 10000 entries, the ratio
// being unlock / (derivation + 1.2 × (decryption + parse)). Every side only computes: each is timed
// by the thread's CPU clock, which a busy machine does not stretch.
#include <benchmark/benchmark.h>
#include <nettle/pbkdf2.h>
#include <openssl/evp.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "vault/envelope.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_bench_support.h"

namespace {

using bench_goal::cpuTimed;
using bench_vault::BenchDir;
using bench_vault::documentOf;
using bench_vault::kPassphrase;

constexpr int kTurns = 7;

std::vector<unsigned char> rawBase64(const std::string& text) {
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  std::size_t size = n < 0 ? 0 : static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (text.ends_with("=="))
    size -= 2;
  else if (text.ends_with("="))
    size -= 1;
  out.resize(size);
  return out;
}

// Decryption alone: the stored members decoded and the ciphertext opened and its tag checked
// (the associated data is that of the vault's record).
std::vector<unsigned char> rawOpen(const qiro::VaultEnvelope& envelope, const qiro::VaultKey& key) {
  const auto nonce = rawBase64(envelope.iv);
  const auto sealed = rawBase64(envelope.ciphertext);
  const std::string ad = std::string(qiro::kAssociatedDataPrefix) + envelope.app + ":" +
                         std::string(qiro::kEnvelopeKdf) + ":" +
                         std::to_string(qiro::kKdfIterations) + ":" + envelope.salt;
  const std::size_t size = sealed.size() - 16;
  std::vector<unsigned char> plain(size + 1);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, tail = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
  EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(ad.data()),
                    static_cast<int>(ad.size()));
  EVP_DecryptUpdate(ctx, plain.data(), &len, sealed.data(), static_cast<int>(size));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                      const_cast<unsigned char*>(sealed.data() + size));
  const bool ok = EVP_DecryptFinal_ex(ctx, plain.data() + len, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) plain.clear();
  plain.resize(size);
  return plain;
}

void unlockGoal(std::size_t entries) {
  const BenchDir dir;
  const qiro::SessionOptions options = dir.options();

  // A vault of the requested size under the production key derivation.
  const auto key = qiro::newKey(kPassphrase);
  const std::string text =
      qiro::envelopeText(qiro::sealDocument(documentOf(entries), key.key, key.salt));
  qiro::openStore(dir.path())->writeCurrent(std::nullopt, text);
  const auto envelope = qiro::readEnvelope(text);
  const auto salt = rawBase64(envelope.salt);
  if (rawOpen(envelope, key.key).empty()) throw std::runtime_error("the raw decryption failed");

  bool failed = false;
  const auto medians = bench_goal::inTurns(
      kTurns, {[&] {
                 qiro::VaultSession session(options);
                 session.start();
                 const double seconds = cpuTimed([&] { failed |= !session.submit(kPassphrase); });
                 session.lock();
                 return seconds;
               },
               [&] {
                 return cpuTimed([&] {
                   qiro::VaultKey raw;
                   pbkdf2_hmac_sha256(kPassphrase.size(),
                                      reinterpret_cast<const std::uint8_t*>(kPassphrase.data()),
                                      qiro::kKdfIterations, salt.size(), salt.data(), 32,
                                      raw.data());
                   benchmark::DoNotOptimize(raw.data());
                 });
               },
               [&] {
                 return cpuTimed([&] {
                   const auto plain = rawOpen(envelope, key.key);
                   auto tree = nlohmann::json::parse(plain.begin(), plain.end());
                   benchmark::DoNotOptimize(tree);
                 });
               }});
  if (failed) throw std::runtime_error("unlock failed");
  const double unlock = medians[0], derive = medians[1], openParse = medians[2];
  std::printf(
      "unlock of %zu entries: %.1f ms; derivation %.1f ms, decryption + plain parse %.1f ms (%.2f "
      "MB stored, %d turns)\n",
      entries, 1000 * unlock, 1000 * derive, 1000 * openParse,
      static_cast<double>(text.size()) / 1e6, kTurns);
  bench_goal::printGoal("unlock_" + std::to_string(entries), unlock / (derive + 1.2 * openParse),
                        entries >= 10000 ? 0.9 : 1.0);
}

}  // namespace

int main() {
  unlockGoal(100);
  unlockGoal(10000);
}
