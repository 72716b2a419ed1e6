#pragma once
// Pixel helpers shared by the QR tests and the fixture writer.
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qiro::test {

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> px;  // 4 bytes a pixel, rows top to bottom

  std::uint8_t* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const std::uint8_t* at(int x, int y) const {
    return &px[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

inline Rgba filled(int width, int height, std::uint8_t grey, std::uint8_t alpha = 255) {
  Rgba img{width, height, {}};
  img.px.resize(static_cast<std::size_t>(width) * height * 4, grey);
  for (std::size_t i = 3; i < img.px.size(); i += 4) img.px[i] = alpha;
  return img;
}

inline Rgba decodePng(std::span<const std::uint8_t> png, png_uint_32* sourceFormat = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error(image.message);
  if (sourceFormat) *sourceFormat = image.format;
  image.format = PNG_FORMAT_RGBA;
  Rgba img{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  img.px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.px.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  return img;
}

inline std::vector<std::uint8_t> encodePng(const Rgba& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, img.px.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  std::vector<std::uint8_t> out(bytes);
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, img.px.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  out.resize(bytes);
  return out;
}

inline Rgba inverted(Rgba img) {
  for (std::size_t i = 0; i < img.px.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      img.px[i + c] = static_cast<std::uint8_t>(255 - img.px[i + c]);
  return img;
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path fixtures() { return std::filesystem::path(QIRO_FIXTURES) / "qr"; }

}  // namespace qiro::test
