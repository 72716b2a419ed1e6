// Decoding one camera frame of 1280 × 720: with a code (found in the first pass) and
// without (both passes run, the usual case while the user aims the camera).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qr/decode.h"
#include "qr_bench_support.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::vector<std::uint8_t> frame(bool withCode) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // A soft gradient, roughly what a camera sees of a desk.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(90 + (x + y) % 120);
      p[3] = 255;
    }
  if (!withCode) return px;
  bench_qr::drawCode(px, kWidth, 500, 200);
  return px;
}

void BM_DecodeFrameWithCode(benchmark::State& state) {
  const auto px = frame(true);
  for (auto _ : state) {
    auto text = qiro::decodeQr(px, kWidth, kHeight);
    if (!text) state.SkipWithError("code not found");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DecodeFrameWithCode)->Unit(benchmark::kMillisecond);

void BM_DecodeFrameWithoutCode(benchmark::State& state) {
  const auto px = frame(false);
  for (auto _ : state) {
    auto text = qiro::decodeQr(px, kWidth, kHeight);
    if (text) state.SkipWithError("code found in an empty frame");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DecodeFrameWithoutCode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
