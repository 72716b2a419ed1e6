// parseImport at its sizes: a Bitwarden JSON export near the 5 MB limit, and 10000 setup
// links (the vault's limit) pasted as lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "otp/base32.h"
#include "side_by_side.h"
#include "transfer/import.h"

namespace {

std::string secretFor(std::uint32_t i) {
  std::uint8_t key[20] = {};
  for (int b = 0; b < 4; ++b) key[b] = static_cast<std::uint8_t>(i >> (8 * b));
  for (int b = 4; b < 20; ++b) key[b] = static_cast<std::uint8_t>(b * 37 + i);
  return qiro::encodeBase32(key, sizeof key);
}

std::string bitwardenExport(std::uint32_t count) {
  nlohmann::json items = nlohmann::json::array();
  for (std::uint32_t i = 0; i < count; ++i) {
    nlohmann::json item = {
        {"id", "00000000-0000-4000-8000-000000000000"},
        {"type", 1},
        {"name", "Service " + std::to_string(i)},
        {"notes", std::string(i % 3 == 0 ? 200 : 0, 'n')},
        {"favorite", i % 7 == 0},
        {"login",
         {{"uris",
           {{{"match", nullptr}, {"uri", "https://service" + std::to_string(i) + ".test"}}}},
          {"username", "user" + std::to_string(i) + "@example.com"},
          {"password", "password-not-imported"},
          // Ordinary logins without a code make up most of a real export.
          {"totp", i % 2 == 0 ? nlohmann::json("otpauth://totp/Service%20" + std::to_string(i) +
                                               "?secret=" + secretFor(i) + "&digits=6")
                              : nlohmann::json(nullptr)}}}};
    items.push_back(std::move(item));
  }
  return nlohmann::json(
             {{"encrypted", false}, {"folders", nlohmann::json::array()}, {"items", items}})
      .dump(2);
}

// As many items as fit under the limit.
const std::string& fullBitwardenExport() {
  static const std::string text = [] {
    std::uint32_t count = 12000;
    std::string t = bitwardenExport(count);
    while (t.size() > qiro::kMaxImportLength) {
      count = static_cast<std::uint32_t>(count * 0.98);
      t = bitwardenExport(count);
    }
    return t;
  }();
  return text;
}

void BM_ParseImportBitwardenJson5MB(benchmark::State& state) {
  const std::string& text = fullBitwardenExport();
  std::size_t entries = 0;
  for (auto _ : state) {
    entries = qiro::parseImport(text).size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ParseImportBitwardenJson5MB)->Unit(benchmark::kMillisecond);

void BM_ParseImport10000Links(benchmark::State& state) {
  std::string text;
  for (std::uint32_t i = 0; i < 10000; ++i) {
    text += "otpauth://totp/Service%20" + std::to_string(i) + ":user" + std::to_string(i) +
            "?secret=" + secretFor(i) + "&issuer=Service%20" + std::to_string(i) +
            "&algorithm=SHA1&digits=6&period=30\n";
  }
  for (auto _ : state) {
    auto entries = qiro::parseImport(text);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseImport10000Links)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Goal: the whole import of the 5 MB export within twice nlohmann's bare parse of it, the
  // two in turns, each by its thread's CPU time.
  const std::string& text = fullBitwardenExport();
  const auto medians = bench_goal::inTurns(11, {[&] {
                                                  return bench_goal::cpuTimed([&] {
                                                    auto entries = qiro::parseImport(text);
                                                    benchmark::DoNotOptimize(entries);
                                                  });
                                                },
                                                [&] {
                                                  return bench_goal::cpuTimed([&] {
                                                    auto json = nlohmann::json::parse(text);
                                                    benchmark::DoNotOptimize(json);
                                                  });
                                                }});
  std::printf("import: %.1f ms for the 5 MB export, nlohmann's parse alone %.1f ms\n",
              medians[0] * 1e3, medians[1] * 1e3);
  bench_goal::printGoal("import", medians[0] / medians[1], 2);
  return 0;
}
