// Writes the image fixtures of tests/fixtures/qr from our own encoder. Not part of a normal
// run; regenerate with
//   qr_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteQrFixtures*'
#include <gtest/gtest.h>
#include <qrencode.h>

#include <cmath>
#include <memory>
#include <random>

#include "image_writers.h"
#include "links.h"
#include "qr/transfer_image.h"
#include "qr_test_util.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;
using test::decodePng;
using test::encodePng;
using test::filled;
using test::Rgba;

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, {text.begin(), text.end()});
}

void writeJpeg(const fs::path& path, const Rgba& img, int quality) {
  writeBytes(path, test::encodeJpeg(img, {.quality = quality}));
}

void writeBmp(const fs::path& path, const Rgba& img) {
  writeBytes(path, test::encodeBmp(img, test::BmpLayout::Masks32Alpha));
}

// Grey level of `code` (black on white) at a real position; white outside.
double sample(const Rgba& code, double x, double y) {
  if (x < 0 || y < 0 || x >= code.width - 1 || y >= code.height - 1) return 255;
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const double fx = x - x0, fy = y - y0;
  const auto g = [&](int px, int py) { return static_cast<double>(code.at(px, py)[0]); };
  return (g(x0, y0) * (1 - fx) + g(x0 + 1, y0) * fx) * (1 - fy) +
         (g(x0, y0 + 1) * (1 - fx) + g(x0 + 1, y0 + 1) * fx) * fy;
}

// Something like a phone photo of a printed code: turned, uneven light, low contrast, noise.
Rgba photo(const Rgba& code, int width, int height, double degrees, double scale) {
  Rgba out = filled(width, height, 0);
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0, 6);
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / scale, dy = (y - height / 2.0) / scale;
      const double v =
          sample(code, c * dx + s * dy + code.width / 2.0, -s * dx + c * dy + code.height / 2.0);
      const double light = 150 + 60.0 * x / width + 20.0 * y / height;
      const double grey = 35 + (light - 35) * v / 255 + noise(rng);
      std::uint8_t* p = out.at(x, y);
      p[0] = static_cast<std::uint8_t>(std::clamp(grey * 0.98, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(grey, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(grey * 0.93, 0.0, 255.0));
    }
  }
  return out;
}

TEST(QrFixtureWriter, DISABLED_WriteQrFixtures) {
  const fs::path dir = test::fixtures();
  fs::create_directories(dir / "none");
  const auto links = test::roundTripLinks();

  const std::string totp = links[0].link;
  const auto totpPng = transferQrPng(totp);
  writeBytes(dir / "totp_transfer.png", totpPng);
  writeText(dir / "totp_transfer.txt", totp);

  writeBytes(dir / "totp_white_on_black.png", encodePng(test::inverted(decodePng(totpPng))));
  writeText(dir / "totp_white_on_black.txt", totp);

  Rgba clear = decodePng(totpPng);
  for (std::size_t i = 0; i < clear.px.size(); i += 4)
    if (clear.px[i] == 255) clear.px[i] = clear.px[i + 1] = clear.px[i + 2] = clear.px[i + 3] = 0;
  writeBytes(dir / "totp_transparent_ground.png", encodePng(clear));
  writeText(dir / "totp_transparent_ground.txt", totp);

  const std::string migration = links[6].link;
  writeJpeg(dir / "google_migration_photo.jpg",
            photo(decodePng(transferQrPng(migration)), 640, 480, 12, 1.4), 75);
  writeText(dir / "google_migration_photo.txt", migration);

  const std::string hotp = links[1].link;
  writeBmp(dir / "hotp_transfer.bmp", decodePng(transferQrPng(hotp)));
  writeText(dir / "hotp_transfer.txt", hotp);

  const std::string utf8 = links[5].link;
  writeJpeg(dir / "utf8_label_small.jpg", photo(decodePng(transferQrPng(utf8)), 320, 240, -4, 0.8),
            90);
  writeText(dir / "utf8_label_small.txt", utf8);

  const std::string steam = links[2].link;
  writeBytes(dir / "steam_photo.webp",
             test::encodeWebp(photo(decodePng(transferQrPng(steam)), 480, 360, 7, 1.1), false));
  writeText(dir / "steam_photo.txt", steam);

  // Interlaced, the code dark on a transparent ground.
  const std::string umlauts = links[3].link;
  Rgba see = decodePng(transferQrPng(umlauts));
  for (std::size_t i = 0; i < see.px.size(); i += 4)
    if (see.px[i] == 255) see.px[i + 3] = 0;
  writeBytes(dir / "umlauts_transparent.gif", test::encodeGif(see, true));
  writeText(dir / "umlauts_transparent.txt", umlauts);

  // Images that hold no code.
  writeBytes(dir / "none" / "white.png", encodePng(filled(280, 280, 255)));
  Rgba noise = filled(320, 240, 0);
  std::mt19937 rng(3);
  for (std::size_t i = 0; i < noise.px.size(); ++i)
    if (i % 4 != 3) noise.px[i] = static_cast<std::uint8_t>(rng());
  writeBytes(dir / "none" / "noise.png", encodePng(noise));
  writeJpeg(dir / "none" / "blank_photo.jpg", photo(filled(280, 280, 255), 640, 480, 0, 1), 75);
  Rgba stripes = filled(400, 200, 255);
  for (int y = 0; y < 200; ++y)
    for (int x = 20; x < 380; ++x)
      if ((x / 3 * 7919) % 5 < 2) std::fill_n(stripes.at(x, y), 3, 0);
  writeBmp(dir / "none" / "stripes.bmp", stripes);
  // Most of a code, its lower half gone: finder patterns alone are not a code.
  Rgba half = decodePng(totpPng);
  for (int y = 140; y < 280; ++y)
    for (int x = 0; x < 280; ++x) std::fill_n(half.at(x, y), 3, 255);
  writeBytes(dir / "none" / "half_code.png", encodePng(half));
}

// Small files of every format and layout for the image fuzzer to start from.
TEST(QrFixtureWriter, DISABLED_WriteQrFuzzSeeds) {
  const fs::path dir =
      fs::path(QIRO_FIXTURES).parent_path().parent_path() / "fuzz" / "seeds" / "qr_image";
  fs::create_directories(dir);
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
      QRcode_encodeString("otpauth://totp/a?secret=AAAA", 0, QR_ECLEVEL_L, QR_MODE_8, 1),
      &QRcode_free);
  ASSERT_TRUE(qr);
  const int n = qr->width;
  Rgba tiny = filled(n + 4, n + 4, 255), clear = filled(n + 4, n + 4, 0, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (qr->data[y * n + x] & 1) {
        std::fill_n(tiny.at(x + 2, y + 2), 3, 0);
        clear.at(x + 2, y + 2)[3] = 255;
      }
  using test::BmpLayout;
  writeBytes(dir / "tiny.jpg", test::encodeJpeg(tiny, {.quality = 80}));
  writeBytes(dir / "tiny_progressive.jpg", test::encodeJpeg(tiny, {.progressive = true}));
  writeBytes(dir / "tiny_cmyk.jpg", test::encodeJpeg(tiny, {.cmyk = true}));
  writeBytes(dir / "tiny.webp", test::encodeWebp(tiny, false));
  writeBytes(dir / "tiny_lossless_alpha.webp", test::encodeWebp(clear, true));
  writeBytes(dir / "tiny_interlaced.gif", test::encodeGif(clear, true));
  writeBytes(dir / "tiny_rgb24.bmp", test::encodeBmp(tiny, BmpLayout::Rgb24));
  writeBytes(dir / "tiny_core.bmp", test::encodeBmp(tiny, BmpLayout::Core24));
  writeBytes(dir / "tiny_masks565.bmp", test::encodeBmp(tiny, BmpLayout::Masks565, true));
  writeBytes(dir / "tiny_masks32.bmp", test::encodeBmp(clear, BmpLayout::Masks32Alpha));
  writeBytes(dir / "tiny_palette4.bmp", test::encodeBmp(tiny, BmpLayout::Palette4));
  writeBytes(dir / "tiny_palette1.bmp", test::encodeBmp(tiny, BmpLayout::Palette1));
}

}  // namespace
}  // namespace qiro
