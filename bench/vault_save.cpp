// One save of a 10000-entry, ~5 MB vault as the session does it (validate, serialise, seal
// under a fresh nonce, conditional write in one store transaction), next to raw AES-256-GCM
// of the same plaintext bytes in the same run. Also a whole dispatched change (`use`),
// which adds applying the action to a copy and validating it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <string>
#include <vector>

#include "vault/envelope.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_bench_support.h"

namespace {

using bench_vault::BenchDir;
using bench_vault::Clock;
using bench_vault::kPassphrase;
using bench_vault::secondsSince;

qiro::VaultDocument largeDocument() { return bench_vault::documentOf(10000); }

void rawSeal(const qiro::VaultKey& key, const std::string& plain, std::vector<unsigned char>& out) {
  unsigned char nonce[12];
  RAND_bytes(nonce, sizeof nonce);
  out.resize(plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, tail = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
  EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + len, &tail);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  EVP_CIPHER_CTX_free(ctx);
}

void SaveLargeVault(benchmark::State& state) {
  const BenchDir dir;
  const auto key = qiro::newKey(kPassphrase, 1000);
  const qiro::VaultDocument doc = largeDocument();
  const std::string plain = qiro::serializeVault(doc);
  auto store = qiro::openStore(dir.path());
  std::optional<std::string> stored =
      qiro::envelopeText(qiro::sealDocument(doc, key.key, key.salt));
  store->writeCurrent(std::nullopt, *stored);

  std::vector<unsigned char> sealed;
  double save = 0, aes = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    rawSeal(key.key, plain, sealed);
    benchmark::DoNotOptimize(sealed.data());
    aes += secondsSince(start);

    start = Clock::now();
    std::string text = qiro::envelopeText(qiro::sealDocument(doc, key.key, key.salt));
    store->writeCurrent(stored, text);
    stored = std::move(text);
    const double elapsed = secondsSince(start);
    save += elapsed;
    state.SetIterationTime(elapsed);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = 1000 * save / n;
  state.counters["raw_aes_gcm_ms"] = 1000 * aes / n;
  state.counters["save_vs_aes"] = save / aes;
  state.counters["plaintext_MB"] = static_cast<double>(plain.size()) / 1e6;
}
BENCHMARK(SaveLargeVault)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void DispatchUseOnLargeVault(benchmark::State& state) {
  const BenchDir dir;
  const qiro::VaultDocument doc = largeDocument();
  {
    const auto key = qiro::newKey(kPassphrase, 1000);
    qiro::openStore(dir.path())->writeCurrent(std::nullopt,
                                       qiro::envelopeText(qiro::sealDocument(doc, key.key, key.salt)));
  }
  qiro::VaultSession session(dir.options(1000));
  session.start();
  if (!session.submit(kPassphrase)) state.SkipWithError("unlock failed");
  double at = 1.7e12;
  for (auto _ : state) {
    benchmark::DoNotOptimize(session.dispatch(qiro::VaultAction::use(doc.entries[42].id, at += 1000)));
  }
  session.lock();
}
BENCHMARK(DispatchUseOnLargeVault)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
