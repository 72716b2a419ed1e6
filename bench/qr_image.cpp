// Peak memory of reading the largest image allowed (6000 × 4000) in each format, with a
// small code in one corner, against the budget of 200 MB. The input file itself is not
// counted: it is resident before the read starts.
#include <webp/encode.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "base/user_error.h"
#include "image_writers.h"
#include "qr/decode.h"
#include "qr/transfer_image.h"
#include "qr_test_util.h"

namespace {

using namespace qiro::test;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kBudget = 200.0 * 1024 * 1024;
const std::string kLink = "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP";

long statusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// A soft gradient in colour, the code twice its size near the lower right corner.
Rgba largest() {
  Rgba img = filled(kWidth, kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(160 + x * 60 / kWidth);
      p[1] = static_cast<std::uint8_t>(170 + y * 50 / kHeight);
      p[2] = 200;
    }
  const Rgba code = decodePng(qiro::transferQrPng(kLink));
  for (int y = 0; y < 2 * code.height; ++y)
    for (int x = 0; x < 2 * code.width; ++x)
      std::copy_n(code.at(x / 2, y / 2), 4, img.at(5000 + x, 3200 + y));
  return img;
}

std::vector<std::uint8_t> webpLosslessFast(const Rgba& img) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  config.lossless = 1;
  config.method = 0;
  config.quality = 0;
  picture.use_argb = 1;
  picture.width = img.width;
  picture.height = img.height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  WebPPictureImportRGBA(&picture, img.px.data(), img.width * 4);
  const bool ok = WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  std::vector<std::uint8_t> out(writer.mem, writer.mem + (ok ? writer.size : 0));
  WebPMemoryWriterClear(&writer);
  return out;
}

void measure(const std::string& name, const std::function<std::vector<std::uint8_t>()>& encode) {
  const std::vector<std::uint8_t> file = encode();
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear) {  // resets the peak to what is resident now
    std::fputs("5", clear);
    std::fclose(clear);
  }
  const long before = statusKb("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  std::string outcome;
  try {
    outcome = qiro::readQrImage(file) == kLink ? "read" : "wrong text";
  } catch (const qiro::UserError& e) {
    outcome = e.what();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak = static_cast<double>(statusKb("VmHWM") - before) * 1024;
  std::printf("%-26s %6.1f MB file %6.1f MB peak %5.2f s  %s\n", name.c_str(),
              file.size() / 1048576.0, peak / 1048576.0, seconds, outcome.c_str());
  std::printf("goal qr_image_memory_%s %.2f (bound 1)\n", name.c_str(), peak / kBudget);
  std::fflush(stdout);
}

}  // namespace

int main() {
  Rgba img = largest();
  measure("png_rgb", [&] { return encodePng(img); });
  measure("jpeg_baseline", [&] { return encodeJpeg(img, {.quality = 85}); });
  measure("jpeg_progressive_444", [&] {
    return encodeJpeg(img, {.quality = 85, .progressive = true, .fullChroma = true});
  });
  measure("webp_lossy", [&] { return encodeWebp(img, false); });
  measure("webp_lossless", [&] { return webpLosslessFast(img); });
  measure("gif", [&] { return encodeGif(img, false); });
  measure("bmp_palette4", [&] { return encodeBmp(img, BmpLayout::Palette4); });
}
