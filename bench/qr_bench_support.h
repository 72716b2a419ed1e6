#pragma once
// The QR benchmarks' pictures: a setup code drawn into an RGBA picture.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "qr/transfer_image.h"

namespace bench_qr {

inline constexpr std::string_view kLink =
    "otpauth://totp/ACME%20Co:john.doe%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=ACME%20Co";

// The transfer image of kLink, its top left corner at (left, top) of an RGBA picture `width`
// pixels wide.
inline void drawCode(std::vector<std::uint8_t>& px, int width, int left, int top) {
  const auto png = qiro::transferQrPng(kLink);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error("png");
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> code(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, code.data(), 0, nullptr);
  const int size = static_cast<int>(image.width);
  for (int y = 0; y < size; ++y)
    std::copy_n(&code[static_cast<std::size_t>(y) * size * 4], size * 4,
                &px[(static_cast<std::size_t>(top + y) * width + left) * 4]);
}

}  // namespace bench_qr
