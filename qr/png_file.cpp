// PNG through libpng's simplified reader, which handles every colour type and depth and
// keeps no more than a row of its own beside the output.
#include <png.h>

#include "qr/image_formats.h"

namespace qiro {

namespace {

struct PngImage : png_image {
  PngImage() : png_image{} { version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(this); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

GreyImage readPng(std::span<const std::uint8_t> file) {
  // libpng refuses sides past a million pixels before saying how large they are, so the
  // header's size is checked here first.
  if (file.size() >= 24 && png_get_uint_32(file.data() + 12) == png_get_uint_32("IHDR"))
    checkImageSize(png_get_uint_32(file.data() + 16), png_get_uint_32(file.data() + 20));

  PngImage png;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) imageUnreadable();
  GreyImage image(png.width, png.height);
  png.format = PNG_FORMAT_GRAY;
  static constexpr png_color kWhite{255, 255, 255};
  if (!png_image_finish_read(&png, &kWhite, image.pixels().data(), 0, nullptr)) imageUnreadable();
  return image;
}

}  // namespace qiro
