// Current codes of a large vault, next to the bare HMAC-SHA1 work they are made of.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <vector>

#include "otp/base32.h"
#include "otp/codes.h"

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
    qiro::Entry e;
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

// The floor: one reused MAC context, re-keyed per code, 8-byte message.
void RawHmacSha1x10000ReusedContext(benchmark::State& state) {
  const auto keys = randomKeys();
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end()};
  EVP_MAC_CTX_set_params(ctx, params);
  const std::uint8_t message[8] = {0, 0, 0, 0, 0, 0x36, 0x5E, 0x2B};
  std::uint8_t out[EVP_MAX_MD_SIZE];
  std::size_t outLen = 0;
  for (auto _ : state) {
    for (const auto& k : keys) {
      EVP_MAC_init(ctx, k.data(), k.size(), nullptr);
      EVP_MAC_update(ctx, message, sizeof message);
      EVP_MAC_final(ctx, out, &outLen, sizeof out);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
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
      HMAC(EVP_sha1(), k.data(), static_cast<int>(k.size()), message, sizeof message, out,
           &outLen);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(RawHmacSha1x10000OneShot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
