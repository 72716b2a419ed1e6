// Decoding one camera frame of 1280 × 720: with a code (found in the first pass) and
// without (both passes run, the usual case while the user aims the camera).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qr/decode.h"
#include "qr/transfer_image.h"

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
  const auto png = qiro::transferQrPng(
      "otpauth://totp/ACME%20Co:john.doe%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=ACME%20Co");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error("png");
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> code(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, code.data(), 0, nullptr);
  const int size = static_cast<int>(image.width), left = 500, top = 200;
  for (int y = 0; y < size; ++y)
    std::copy_n(&code[static_cast<std::size_t>(y) * size * 4], size * 4,
                &px[(static_cast<std::size_t>(top + y) * kWidth + left) * 4]);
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
