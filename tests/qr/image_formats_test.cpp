// Image files of every format and layout the reader takes, written by the libraries'
// own encoders (BMP by ours), and damaged or hostile files of each.
#include <gtest/gtest.h>

#include <algorithm>

#include "image_writers.h"
#include "qr/decode.h"
#include "qr/transfer_image.h"
#include "qr_test_util.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using test::BmpLayout;
using test::Rgba;

const std::string kLink = "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP";

// The text read from the file, or the message it was refused with.
std::string outcomeOf(std::span<const std::uint8_t> file) {
  std::string text;
  const std::string message = test::messageOf([&] { text = readQrImage(file); });
  return message.empty() ? text : message;
}

Rgba code() { return test::decodePng(transferQrPng(kLink)); }

// The code dark on a transparent ground whose hidden colour is black: a reader that
// ignores transparency sees a black square.
Rgba codeOnTransparentBlack() {
  Rgba img = code();
  for (std::size_t i = 0; i < img.px.size(); i += 4)
    if (img.px[i] == 255) img.px[i] = img.px[i + 1] = img.px[i + 2] = img.px[i + 3] = 0;
  return img;
}

struct FileCase {
  std::string name;
  std::vector<std::uint8_t> file;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class EveryLayout : public ::testing::TestWithParam<FileCase> {};

TEST_P(EveryLayout, ReadsTheCode) { EXPECT_EQ(outcomeOf(GetParam().file), kLink); }

std::vector<FileCase> layouts() {
  using test::encodeBmp, test::encodeGif, test::encodeJpeg, test::encodeWebp;
  const Rgba c = code(), clear = codeOnTransparentBlack();
  return {
      {"JpegBaseline", encodeJpeg(c)},
      {"JpegProgressive", encodeJpeg(c, {.progressive = true})},
      {"JpegGrey", encodeJpeg(c, {.grey = true})},
      {"JpegCmyk", encodeJpeg(c, {.cmyk = true})},
      {"JpegLowQuality", encodeJpeg(c, {.quality = 30})},
      {"WebpLossy", encodeWebp(c, false)},
      {"WebpLossless", encodeWebp(test::inverted(c), true)},
      {"WebpLossyTransparent", encodeWebp(clear, false)},
      {"WebpLosslessTransparent", encodeWebp(clear, true)},
      {"Gif", encodeGif(c, false)},
      {"GifInterlacedTransparent", encodeGif(clear, true)},
      {"BmpRgb24", encodeBmp(c, BmpLayout::Rgb24)},
      {"BmpRgb24TopDown", encodeBmp(c, BmpLayout::Rgb24, true)},
      {"BmpCore24", encodeBmp(c, BmpLayout::Core24)},
      {"BmpRgb32", encodeBmp(c, BmpLayout::Rgb32)},
      {"BmpRgb16", encodeBmp(c, BmpLayout::Rgb16)},
      {"BmpMasks565", encodeBmp(c, BmpLayout::Masks565, true)},
      {"BmpMasks32Transparent", encodeBmp(clear, BmpLayout::Masks32Alpha)},
      {"BmpPalette8", encodeBmp(c, BmpLayout::Palette8)},
      {"BmpPalette4", encodeBmp(c, BmpLayout::Palette4)},
      {"BmpPalette1", encodeBmp(c, BmpLayout::Palette1, true)},
  };
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryLayout, ::testing::ValuesIn(layouts()),
                         [](const auto& p) { return p.param.name; });

// The first DHT segment replaced by one whose 16 code counts add up to 272: a table of
// 256 entries written past its end by a decoder that trusts the counts.
std::vector<std::uint8_t> jpegWithHuffmanCountsPast256() {
  std::vector<std::uint8_t> jpeg = test::encodeJpeg(code(), {.quality = 50});
  std::size_t at = 2;
  while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4)) at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
  const std::size_t end = at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
  std::vector<std::uint8_t> dht = {0xFF, 0xC4, 0x01, 0x23, 0x00};
  dht.insert(dht.end(), 16, 17);
  for (int i = 0; i < 272; ++i) dht.push_back(static_cast<std::uint8_t>(i));
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
             jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), dht.begin(), dht.end());
  return jpeg;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t size) {
  file.resize(size);
  return file;
}

std::vector<std::uint8_t> patched(std::vector<std::uint8_t> file, std::size_t at,
                                  std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

TEST(HostileImages, AreUnreadableNotFatal) {
  using test::encodeBmp, test::encodeGif, test::encodeJpeg, test::encodeWebp;
  const Rgba c = code();
  const auto webp = encodeWebp(c, true), gif = encodeGif(c, false);
  const auto bmp = encodeBmp(c, BmpLayout::Rgb24);
  const std::vector<FileCase> cases = {
      {"JpegHuffmanCountsPast256", jpegWithHuffmanCountsPast256()},
      {"JpegHeaderCut", cut(encodeJpeg(c), 100)},
      {"JpegOnlyItsStart", {0xFF, 0xD8, 0xFF}},
      {"WebpCut", cut(webp, webp.size() / 2)},
      {"WebpRiffOnly", cut(webp, 12)},
      {"GifCut", cut(gif, gif.size() / 2)},
      {"GifWithoutColours", patched(gif, 10, {0x00})},
      {"BmpCut", cut(bmp, bmp.size() - 1)},
      {"BmpRunLengths", patched(encodeBmp(c, BmpLayout::Palette8), 30, {1})},
      {"BmpZeroBits", patched(bmp, 28, {0})},
      {"BmpPixelsPastTheEnd", patched(bmp, 10, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"BmpShortHeader", patched(bmp, 14, {16})},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcomeOf(file), "Cannot read image");
  }
}

// An 8-bit BMP whose header names a table of 2 colours while its light pixels use index
// 255: those draw black, not the colour stored after the table's end (white here).
TEST(HostileImages, IndexesPastTheColourTableDrawBlack) {
  auto bmp = test::encodeBmp(code(), BmpLayout::Palette8);
  EXPECT_EQ(outcomeOf(bmp), kLink);
  bmp[46] = 2;  // colours used
  EXPECT_EQ(outcomeOf(bmp), "No readable QR code found");
}

}  // namespace
}  // namespace qiro
