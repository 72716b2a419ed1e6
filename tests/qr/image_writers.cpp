#include "image_writers.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qiro::test {

std::vector<std::uint8_t> encodeJpeg(const Rgba& img, JpegOptions options) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);  // the default exits the test on an error
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = static_cast<JDIMENSION>(img.width);
  jpeg.image_height = static_cast<JDIMENSION>(img.height);
  jpeg.input_components = options.grey ? 1 : 4;
  jpeg.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_EXT_RGBX;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, options.quality, TRUE);
  if (options.fullChroma)
    for (int c = 0; c < jpeg.num_components; ++c)
      jpeg.comp_info[c].h_samp_factor = jpeg.comp_info[c].v_samp_factor = 1;
  if (options.progressive) jpeg_simple_progression(&jpeg);
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * 4);
  while (jpeg.next_scanline < jpeg.image_height) {
    const std::uint8_t* px = img.at(0, static_cast<int>(jpeg.next_scanline));
    for (int x = 0; x < img.width; ++x, px += 4) {
      if (options.grey) {
        row[static_cast<std::size_t>(x)] = px[0];
      } else if (options.cmyk) {
        std::array<std::uint8_t, 4> inverted{255, 255, 255, px[0]};
        std::copy(inverted.begin(), inverted.end(), &row[static_cast<std::size_t>(x) * 4]);
      } else {
        std::copy_n(px, 4, &row[static_cast<std::size_t>(x) * 4]);
      }
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  std::vector<std::uint8_t> file(out, out + size);
  jpeg_destroy_compress(&jpeg);
  std::free(out);
  return file;
}

std::vector<std::uint8_t> encodeWebp(const Rgba& img, bool lossless) {
  std::uint8_t* out = nullptr;
  const int stride = img.width * 4;
  const std::size_t size =
      lossless ? WebPEncodeLosslessRGBA(img.px.data(), img.width, img.height, stride, &out)
               : WebPEncodeRGBA(img.px.data(), img.width, img.height, stride, 90, &out);
  if (size == 0) throw std::runtime_error("WebP encoder failed");
  std::vector<std::uint8_t> file(out, out + size);
  WebPFree(out);
  return file;
}

namespace {

int appendGif(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

void gifCheck(int result) {
  if (result != GIF_OK) throw std::runtime_error("GIF encoder failed");
}

}  // namespace

std::vector<std::uint8_t> encodeGif(const Rgba& img, bool interlaced) {
  std::vector<std::uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, appendGif, &error);
  if (!gif) throw std::runtime_error("GIF encoder failed");
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  // Index 0 is the transparent one; levels 1–255 stand for greys 0–255.
  for (int i = 1; i < 256; ++i) {
    const auto v = static_cast<GifByteType>((i - 1) * 255 / 254);
    map->Colors[i] = {v, v, v};
  }
  map->Colors[0] = {0, 0, 0};
  EGifSetGifVersion(gif, true);
  gifCheck(EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map));
  const GifByteType control[] = {0x01, 0, 0, 0};  // transparent colour: index 0
  gifCheck(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control));
  gifCheck(EGifPutImageDesc(gif, 0, 0, img.width, img.height, interlaced, nullptr));
  std::vector<GifPixelType> line(static_cast<std::size_t>(img.width));
  const auto putRow = [&](int y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      line[static_cast<std::size_t>(x)] =
          p[3] == 0 ? 0 : static_cast<GifPixelType>(1 + p[0] * 254 / 255);
    }
    gifCheck(EGifPutLine(gif, line.data(), img.width));
  };
  if (interlaced) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < img.height; y += kStep[pass]) putRow(y);
  } else {
    for (int y = 0; y < img.height; ++y) putRow(y);
  }
  GifFreeMapObject(map);
  gifCheck(EGifCloseFile(gif, &error));
  return file;
}

namespace {

void le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Rgba& img, BmpLayout layout, bool topDown) {
  using enum BmpLayout;
  const bool core = layout == Core24;
  const unsigned bits = layout == Rgb32 || layout == Masks32Alpha ? 32
                        : layout == Rgb16 || layout == Masks565   ? 16
                        : layout == Palette8                      ? 8
                        : layout == Palette4                      ? 4
                        : layout == Palette1                      ? 1
                                                                  : 24;
  const std::uint32_t headerSize = core ? 12 : layout == Masks32Alpha ? 108 : 40;
  const std::uint32_t masks = layout == Masks565 ? 12 : 0;
  const std::uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const std::uint32_t pixelsAt = 14 + headerSize + masks + colours * 4;
  const std::uint32_t stride = (static_cast<std::uint32_t>(img.width) * bits + 31) / 32 * 4;

  std::vector<std::uint8_t> out = {'B', 'M'};
  le(out, pixelsAt + stride * static_cast<std::uint32_t>(img.height), 4);
  le(out, 0, 4);
  le(out, pixelsAt, 4);
  le(out, headerSize, 4);
  if (core) {
    le(out, static_cast<std::uint32_t>(img.width), 2);
    le(out, static_cast<std::uint32_t>(img.height), 2);
    le(out, 1, 2);
    le(out, bits, 2);
  } else {
    le(out, static_cast<std::uint32_t>(img.width), 4);
    le(out, static_cast<std::uint32_t>(topDown ? -img.height : img.height), 4);
    le(out, 1, 2);
    le(out, bits, 2);
    le(out, layout == Masks565 || layout == Masks32Alpha ? 3 : 0, 4);
    for (int i = 0; i < 5; ++i) le(out, 0, 4);  // image size, resolution, colours used, important
    if (layout == Masks32Alpha) {
      for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) le(out, m, 4);
      out.resize(14 + headerSize, 0);
    }
    if (layout == Masks565)
      for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) le(out, m, 4);
  }
  // Palettes: greys spread over the table, so that index i is grey i × 255 / (n − 1).
  for (std::uint32_t i = 0; i < colours; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 255 / (colours - 1));
    out.insert(out.end(), {v, v, v, 0});
  }
  for (int r = 0; r < img.height; ++r) {
    const int y = topDown ? r : img.height - 1 - r;
    std::vector<std::uint8_t> row(stride, 0);
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      std::uint8_t* o = row.data() + static_cast<std::size_t>(x) * bits / 8;
      switch (layout) {
        case Rgb24:
        case Core24:
          o[0] = p[2], o[1] = p[1], o[2] = p[0];
          break;
        case Rgb32:
          o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 0;
          break;
        case Masks32Alpha:
          o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3];
          break;
        case Rgb16: {
          const unsigned v = (p[0] >> 3u) << 10 | (p[1] >> 3u) << 5 | p[2] >> 3u;
          o[0] = static_cast<std::uint8_t>(v), o[1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case Masks565: {
          const unsigned v = (p[0] >> 3u) << 11 | (p[1] >> 2u) << 5 | p[2] >> 3u;
          o[0] = static_cast<std::uint8_t>(v), o[1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          const unsigned index = (p[0] * (colours - 1) + 127) / 255;
          const unsigned shift = 8 - bits - (static_cast<unsigned>(x) * bits) % 8;
          *o = static_cast<std::uint8_t>(*o | index << shift);
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace qiro::test
