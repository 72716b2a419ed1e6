#pragma once
// Encoders for the QR tests: JPEG, WebP and GIF through their libraries, BMP in every
// layout the reader knows, written here.
#include <cstdint>
#include <vector>

#include "qr_test_util.h"

namespace qiro::test {

struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  bool grey = false;
  bool cmyk = false;
  bool fullChroma = false;  // colour at every pixel, not every other  // inverted, as Adobe's
                            // programs write it, the grey in the black channel
};
std::vector<std::uint8_t> encodeJpeg(const Rgba& img, JpegOptions options = {});

std::vector<std::uint8_t> encodeWebp(const Rgba& img, bool lossless);

// Grey levels of the red channel; pixels with alpha 0 get a transparent index whose own
// colour is black, so a reader that ignores transparency sees black there.
std::vector<std::uint8_t> encodeGif(const Rgba& img, bool interlaced);

enum class BmpLayout {
  Rgb24,
  Core24,
  Rgb32,
  Rgb16,
  Masks565,
  Masks32Alpha,
  Palette8,
  Palette4,
  Palette1
};
std::vector<std::uint8_t> encodeBmp(const Rgba& img, BmpLayout layout, bool topDown = false);

}  // namespace qiro::test
