// Current codes of a large vault, next to the bare HMAC-SHA1 work they are made of. Prints
// `goal codes RATIO (bound 1.2)`: a refresh of 10000 codes from the committed vault (keys
// decoded once per commit) against one reused MAC context re-keyed over the same decoded
// keys, in turns, each timed by the thread's CPU clock.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "otp/base32.h"
#include "otp/codes.h"
#include "side_by_side.h"
#include "vault/committed.h"
#include "vault/entry_codes.h"

namespace {

constexpr std::size_t kEntries = 10000;

std::vector<std::vector<std::uint8_t>> randomKeys() {
  std::mt19937 rng(42);
  std::vector<std::vector<std::uint8_t>> keys(kEntries, std::vector<std::uint8_t>(20));
  for (auto& k : keys) {
    for (auto& b : k) b = static_cast<std::uint8_t>(rng());
  }
  return keys;
}

// Default TOTP entries over the random keys.
std::vector<qiro::Entry> totpEntries() {
  std::vector<qiro::Entry> entries;
  for (const auto& k : randomKeys()) {
    qiro::Entry e = qiro::entryStart();
    e.secret = qiro::encodeBase32(k);
    entries.push_back(std::move(e));
  }
  return entries;
}

void CurrentCodesOf10000TotpEntries(benchmark::State& state) {
  const std::vector<qiro::Entry> entries = totpEntries();
  const double now = qiro::unixNow();
  for (auto _ : state) benchmark::DoNotOptimize(qiro::entryCodes(entries, now));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(CurrentCodesOf10000TotpEntries)->Unit(benchmark::kMillisecond);

// The same through the single-entry call, which clears its MAC context after each code.
void CurrentCodesOneCallPerEntry(benchmark::State& state) {
  const std::vector<qiro::Entry> entries = totpEntries();
  const double now = qiro::unixNow();
  for (auto _ : state) {
    for (const auto& e : entries) benchmark::DoNotOptimize(qiro::entryCode(e, now));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(CurrentCodesOneCallPerEntry)->Unit(benchmark::kMillisecond);

// The floor: one MAC context, re-keyed per code, over an 8-byte message.
class ReusedMac {
 public:
  ReusedMac() : mac_(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), ctx_(EVP_MAC_CTX_new(mac_)) {
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_CTX_set_params(ctx_, params);
  }
  ~ReusedMac() {
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
  }
  ReusedMac(const ReusedMac&) = delete;
  ReusedMac& operator=(const ReusedMac&) = delete;

  void run(const std::vector<std::vector<std::uint8_t>>& keys, const std::uint8_t (&message)[8]) {
    std::uint8_t out[EVP_MAX_MD_SIZE];
    std::size_t outLen = 0;
    for (const auto& k : keys) {
      EVP_MAC_init(ctx_, k.data(), k.size(), nullptr);
      EVP_MAC_update(ctx_, message, sizeof message);
      EVP_MAC_final(ctx_, out, &outLen, sizeof out);
      benchmark::DoNotOptimize(out[0]);
    }
  }

 private:
  EVP_MAC* mac_;
  EVP_MAC_CTX* ctx_;
};

void RawHmacSha1x10000ReusedContext(benchmark::State& state) {
  const auto keys = randomKeys();
  ReusedMac mac;
  const std::uint8_t message[8] = {0, 0, 0, 0, 0, 0x36, 0x5E, 0x2B};
  for (auto _ : state) mac.run(keys, message);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(RawHmacSha1x10000ReusedContext)->Unit(benchmark::kMillisecond);

// For contrast: the one-shot call that builds and frees a context per code.
void RawHmacSha1x10000OneShot(benchmark::State& state) {
  const auto keys = randomKeys();
  const std::uint8_t message[8] = {0, 0, 0, 0, 0, 0x36, 0x5E, 0x2B};
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned outLen = 0;
  for (auto _ : state) {
    for (const auto& k : keys) {
      HMAC(EVP_sha1(), k.data(), static_cast<int>(k.size()), message, sizeof message, out, &outLen);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(RawHmacSha1x10000OneShot)->Unit(benchmark::kMillisecond);

void codesGoal() {
  constexpr int kTurns = 31;
  const auto keys = randomKeys();
  qiro::VaultDocument doc = qiro::emptyVault();
  doc.entries = totpEntries();
  for (auto& e : doc.entries) e.id = qiro::newUuid();
  std::vector<std::string> ids;
  for (const auto& e : doc.entries) ids.push_back(e.id);
  const qiro::CommittedPtr vault = qiro::commit(std::move(doc));
  const double now = qiro::unixNow();
  // The first refresh after a commit decodes the keys; the goal is the steady refresh.
  if (vault->codes(ids, now, false).current.size() != kEntries) throw std::runtime_error("codes");

  ReusedMac mac;
  const auto step = static_cast<std::uint64_t>(now / 30);
  std::uint8_t message[8];
  for (int b = 0; b < 8; ++b) message[b] = static_cast<std::uint8_t>(step >> (56 - 8 * b));

  const auto medians = bench_goal::inTurns(
      kTurns, {[&] {
                 return bench_goal::cpuTimed(
                     [&] { benchmark::DoNotOptimize(vault->codes(ids, now, false)); });
               },
               [&] { return bench_goal::cpuTimed([&] { mac.run(keys, message); }); }});
  std::printf("codes: %zu codes %.2f ms, reused MAC loop %.2f ms (%d turns)\n", kEntries,
              1000 * medians[0], 1000 * medians[1], kTurns);
  bench_goal::printGoal("codes", medians[0] / medians[1], 1.2);
}

}  // namespace

int main(int argc, char** argv) {
  codesGoal();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
