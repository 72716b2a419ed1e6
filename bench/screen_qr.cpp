// A screen capture of 1920 × 1080 showing one setup code, as X11 hands it over (blue,
// green, red, unused): read by the screen path (every code, in reading order) against the
// core's single-code decode of the same picture as RGBA.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "qr/decode.h"
#include "qr/screen_image.h"
#include "qr_bench_support.h"
#include "side_by_side.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const std::string kLink(bench_qr::kLink);

// A page-like picture: light ground, grey bars of "text", the code right of the middle.
std::vector<std::uint8_t> screenRgba() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4, 245);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      if (y % 24 < 10 && x % 300 < 260 && x < 900) p[0] = p[1] = p[2] = 90;
      p[3] = 255;
    }
  bench_qr::drawCode(px, kWidth, 1100, 400);
  return px;
}

std::vector<std::uint8_t> asBgrx(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i] = rgba[i + 2], out[i + 1] = rgba[i + 1], out[i + 2] = rgba[i], out[i + 3] = 0;
  }
  return out;
}

qiro::ScreenPixels screenOf(const std::vector<std::uint8_t>& bgrx) {
  return {bgrx, kWidth, kHeight, kWidth * 4};
}

void BM_ScreenQr(benchmark::State& state) {
  const auto bgrx = asBgrx(screenRgba());
  for (auto _ : state) {
    auto texts = qiro::decodeScreenQr(screenOf(bgrx));
    if (texts.size() != 1) state.SkipWithError("code not found");
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_ScreenQr)->Unit(benchmark::kMillisecond);

void screenGoal() {
  constexpr int kTurns = 15;
  const auto rgba = screenRgba();
  const auto bgrx = asBgrx(rgba);
  if (qiro::decodeScreenQr(screenOf(bgrx)) != std::vector<std::string>{kLink} ||
      qiro::decodeQr(rgba, kWidth, kHeight) != kLink)
    throw std::runtime_error("the code was not read");
  const auto medians = bench_goal::inTurns(
      kTurns, {[&] {
                 return bench_goal::cpuTimed(
                     [&] { benchmark::DoNotOptimize(qiro::decodeScreenQr(screenOf(bgrx))); });
               },
               [&] {
                 return bench_goal::cpuTimed(
                     [&] { benchmark::DoNotOptimize(qiro::decodeQr(rgba, kWidth, kHeight)); });
               }});
  std::printf("screen_qr: screen path %.1f ms, single decode %.1f ms (%d turns)\n",
              1000 * medians[0], 1000 * medians[1], kTurns);
  bench_goal::printGoal("screen_qr", medians[0] / medians[1], 1.2);
}

}  // namespace

int main(int argc, char** argv) {
  screenGoal();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
