// Unlocking a stored vault (store read, envelope check, key derivation, decryption, parse
// and validation) next to its two unavoidable parts measured alone in the same run: the raw
// PBKDF2-HMAC-SHA256 derivation (Nettle, 600000 iterations) and decrypt + parse.
// Goal: unlock <= 1.05 x derivation + 1.2 x (decrypt + parse); the counter `vs_goal` is
// unlock divided by that bound (<= 1 meets it).
#include <benchmark/benchmark.h>
#include <nettle/pbkdf2.h>

#include <chrono>
#include <string>

#include "base/base64.h"
#include "vault/envelope.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_bench_support.h"

namespace {

using bench_vault::BenchDir;
using bench_vault::Clock;
using bench_vault::documentOf;
using bench_vault::kPassphrase;
using bench_vault::secondsSince;

void UnlockStoredVault(benchmark::State& state) {
  const BenchDir dir;
  const qiro::SessionOptions options = dir.options();

  // Store a vault of the requested size under the production key derivation.
  const auto key = qiro::newKey(kPassphrase);
  const std::string text = qiro::envelopeText(
      qiro::sealDocument(documentOf(static_cast<std::size_t>(state.range(0))), key.key, key.salt));
  qiro::openStore(dir.path())->writeCurrent(std::nullopt, text);
  const auto envelope = qiro::readEnvelope(text);
  qiro::SecureBytes salt;
  (void)qiro::base64::decode(envelope.salt, salt);

  double derive = 0, decryptParse = 0, unlock = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    qiro::VaultKey raw;
    pbkdf2_hmac_sha256(kPassphrase.size(), reinterpret_cast<const std::uint8_t*>(kPassphrase.data()),
                       600000, salt.size(), salt.data(), 32, raw.data());
    derive += secondsSince(start);

    start = Clock::now();
    benchmark::DoNotOptimize(qiro::openEnvelope(envelope, raw));
    decryptParse += secondsSince(start);

    qiro::VaultSession session(options);
    session.start();
    start = Clock::now();
    const auto view = session.submit(kPassphrase);
    const double elapsed = secondsSince(start);
    unlock += elapsed;
    if (!view) state.SkipWithError("unlock failed");
    state.SetIterationTime(elapsed);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["derive_ms"] = 1000 * derive / n;
  state.counters["decrypt_parse_ms"] = 1000 * decryptParse / n;
  state.counters["unlock_ms"] = 1000 * unlock / n;
  state.counters["vs_goal"] = unlock / (1.05 * derive + 1.2 * decryptParse);
  state.counters["envelope_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(UnlockStoredVault)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
