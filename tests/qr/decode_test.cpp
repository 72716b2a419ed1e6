#include "qr/decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <random>

#include "qr/transfer_image.h"
#include "qr_test_util.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using test::decodePng;
using test::encodePng;
using test::filled;
using test::inverted;
using test::Rgba;

const std::string kLink =
    "otpauth://totp/ACME%20Co:john.doe%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=ACME%20Co";

std::optional<std::string> decode(const Rgba& img) {
  return decodeQr(img.px, img.width, img.height);
}

// The transfer image of kLink placed at (x, y), scaled by `scale`, on a canvas of `ground`.
Rgba codeOn(int width, int height, int x, int y, int scale, std::uint8_t ground = 255) {
  const Rgba code = decodePng(transferQrPng(kLink));
  Rgba canvas = filled(width, height, ground);
  for (int cy = 0; cy < code.height * scale; ++cy)
    for (int cx = 0; cx < code.width * scale; ++cx)
      std::copy_n(code.at(cx / scale, cy / scale), 4, canvas.at(x + cx, y + cy));
  return canvas;
}

// --- frame scaling -------------------------------------------------------------------

struct ScaleCase {
  int width, height, wantWidth, wantHeight;
  friend void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
};

class FrameScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FrameScaling, AtMost1280WideHeightRoundedHalfUp) {
  const auto& c = GetParam();
  EXPECT_EQ(scaledFrameSize(c.width, c.height), (FrameSize{c.wantWidth, c.wantHeight}));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameScaling,
    ::testing::Values(ScaleCase{1920, 1080, 1280, 720}, ScaleCase{640, 480, 640, 480},
                      ScaleCase{1280, 720, 1280, 720}, ScaleCase{1281, 1000, 1280, 999},
                      ScaleCase{2560, 5, 1280, 3},  // 2.5 goes up, not to even
                      ScaleCase{2560, 3, 1280, 2},  // 1.5 goes up
                      ScaleCase{2560, 1, 1280, 1},  // 0.5 goes up
                      ScaleCase{3840, 1, 1280, 0}, ScaleCase{3000, 1001, 1280, 427},
                      ScaleCase{4000, 3000, 1280, 960}, ScaleCase{1, 1, 1, 1},
                      ScaleCase{100000, 2000000000, 1280, 25600000}, ScaleCase{0, 480, 0, 0},
                      ScaleCase{-5, 480, 0, 0}));

// --- decoding RGBA ---------------------------------------------------------------------

TEST(DecodeQr, FindsCodeAnywhereInAFrame) {
  EXPECT_EQ(decode(codeOn(1280, 720, 700, 300, 1)), kLink);
  EXPECT_EQ(decode(codeOn(640, 480, 10, 150, 1, 200)), kLink);
}

TEST(DecodeQr, ReadsLightCodeOnDarkGround) {
  const Rgba normal = codeOn(640, 480, 100, 100, 1);
  EXPECT_EQ(decode(inverted(normal)), kLink);
}

TEST(DecodeQr, IgnoresAlphaOfFrames) {
  Rgba frame = codeOn(400, 400, 60, 60, 1);
  for (std::size_t i = 3; i < frame.px.size(); i += 4) frame.px[i] = 0;
  EXPECT_EQ(decode(frame), kLink);
}

TEST(DecodeQr, NothingInImagesWithoutCode) {
  EXPECT_EQ(decode(filled(1280, 720, 255)), std::nullopt);
  EXPECT_EQ(decode(filled(1280, 720, 0)), std::nullopt);
  Rgba noise = filled(640, 480, 0);
  std::mt19937 rng(7);
  for (auto& v : noise.px) v = static_cast<std::uint8_t>(rng());
  EXPECT_EQ(decode(noise), std::nullopt);
  EXPECT_EQ(decodeQr({}, 0, 0), std::nullopt);
  EXPECT_EQ(decodeQr({}, 0, 720), std::nullopt);
}

TEST(DecodeQr, RefusesABufferShorterThanItsSize) {
  const std::vector<std::uint8_t> px(100 * 100 * 4 - 1, 255);
  EXPECT_THROW((void)decodeQr(px, 100, 100), std::invalid_argument);
}

// --- image files ---------------------------------------------------------------------

std::string failureOf(std::span<const std::uint8_t> file) {
  return test::messageOf([&] { (void)readQrImage(file); });
}

void put32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void pngChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  put32be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A PNG whose header claims width × height (8-bit RGBA) followed by `idat` as image data.
std::vector<std::uint8_t> pngWithHeader(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint8_t>& idat = {},
                                        std::uint8_t colourType = 6) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32be(ihdr, width);
  put32be(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  pngChunk(out, "IHDR", ihdr);
  if (!idat.empty()) pngChunk(out, "IDAT", idat);
  pngChunk(out, "IEND", {});
  return out;
}

std::vector<std::uint8_t> jpegWithHeader(std::uint16_t width, std::uint16_t height) {
  return {0xFF,
          0xD8,  // start of image
          0xFF,
          0xC0,
          0x00,
          0x11,
          0x08,  // baseline frame, 8 bits
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width),
          0x03,
          0x01,
          0x22,
          0x00,
          0x02,
          0x11,
          0x01,
          0x03,
          0x11,
          0x01,
          0xFF,
          0xD9};
}

std::vector<std::uint8_t> gifWithHeader(std::uint16_t width, std::uint16_t height) {
  return {'G',
          'I',
          'F',
          '8',
          '9',
          'a',
          static_cast<std::uint8_t>(width),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(height >> 8),
          0x00,
          0x00,
          0x00,
          ';'};
}

// A lossless WebP header and no image data.
std::vector<std::uint8_t> webpWithHeader(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 17,  0, 0, 0, 'W', 'E', 'B',
                                   'P', 'V', 'P', '8', 'L', 5, 0, 0, 0,   0x2f};
  const std::uint32_t bits = (width - 1) | (height - 1) << 14;
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(bits >> s));
  return out;
}

std::vector<std::uint8_t> bmpWithHeader(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> out = {'B', 'M'};
  const auto le32 = [&](std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  const auto le16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le32(54);  // file size (not checked by readers)
  le32(0);
  le32(54);  // pixel data offset
  le32(40);  // info header size
  le32(static_cast<std::uint32_t>(width));
  le32(static_cast<std::uint32_t>(height));
  le16(1);   // planes
  le16(24);  // bits a pixel
  for (int i = 0; i < 6; ++i) le32(0);
  return out;
}

struct HeaderCase {
  std::string name;
  std::vector<std::uint8_t> file;
  std::string message;
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class ClaimedSize : public ::testing::TestWithParam<HeaderCase> {};

// These files hold a header and no pixels: "Image is too large" can only come from a check
// made before decoding. Within the limit they fail later, for want of pixels.
TEST_P(ClaimedSize, PixelLimitComesBeforeDecoding) {
  EXPECT_EQ(failureOf(GetParam().file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ClaimedSize,
    ::testing::Values(
        HeaderCase{"Png5000x5000", pngWithHeader(5000, 5000), "Image is too large"},
        HeaderCase{"Png6001x4000", pngWithHeader(6001, 4000), "Image is too large"},
        HeaderCase{"Png4000x6001", pngWithHeader(4000, 6001), "Image is too large"},
        HeaderCase{"Png6000x4000", pngWithHeader(6000, 4000), "Cannot read image"},
        HeaderCase{"PngHuge", pngWithHeader(1u << 24, 1u << 24), "Image is too large"},
        HeaderCase{"Jpeg6001x4000", jpegWithHeader(6001, 4000), "Image is too large"},
        HeaderCase{"Jpeg65535x65535", jpegWithHeader(65535, 65535), "Image is too large"},
        HeaderCase{"Gif65535x65535", gifWithHeader(65535, 65535), "Image is too large"},
        HeaderCase{"Gif6000x4000", gifWithHeader(6000, 4000), "Cannot read image"},
        HeaderCase{"Webp6001x4000", webpWithHeader(6001, 4000), "Image is too large"},
        HeaderCase{"Webp16384x16384", webpWithHeader(16384, 16384), "Image is too large"},
        HeaderCase{"Webp6000x4000", webpWithHeader(6000, 4000), "Cannot read image"},
        HeaderCase{"Bmp6001x4000", bmpWithHeader(6001, 4000), "Image is too large"},
        HeaderCase{"Bmp6000x4000", bmpWithHeader(6000, -4000), "Cannot read image"}),
    [](const auto& p) { return p.param.name; });

TEST(ReadQrImage, FileSizeLimitIsCheckedFirst) {
  std::vector<std::uint8_t> file = transferQrPng(kLink);
  file.resize(kMaxImageFileBytes, 0);  // bytes after the image's end are ignored
  EXPECT_EQ(readQrImage(file), kLink);
  file.push_back(0);
  EXPECT_EQ(failureOf(file), "Image exceeds 15 MB");
  // Even when the header also claims too many pixels.
  std::vector<std::uint8_t> both = pngWithHeader(10000, 10000);
  both.resize(kMaxImageFileBytes + 1, 0);
  EXPECT_EQ(failureOf(both), "Image exceeds 15 MB");
}

TEST(ReadQrImage, UnreadableFiles) {
  const std::vector<std::uint8_t> png = transferQrPng(kLink);
  const std::string text = "otpauth://totp/not-an-image?secret=AAAA";
  const std::vector<std::vector<std::uint8_t>> files = {
      {},
      {text.begin(), text.end()},
      {png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)},
      {png.begin(), png.begin() + 30},
      pngWithHeader(0, 10),
      pngWithHeader(10, 10, {1, 2, 3, 4, 5}),
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(failureOf(files[i]), "Cannot read image");
  }
}

// A tiny image whose data inflates to 64 MB: only the one pixel its header claims is
// inflated, the rest is never read.
TEST(ReadQrImage, InflationBeyondTheClaimedSizeIsNotRead) {
  std::vector<std::uint8_t> idat(1 << 20);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 64; ++i) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    const int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = idat.data();
      z.avail_out = static_cast<uInt>(idat.size());
      deflate(&z, flush);
      out.insert(out.end(), idat.data(), z.next_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  EXPECT_EQ(failureOf(pngWithHeader(1, 1, out)), "No readable QR code found");
}

TEST(ReadQrImage, NoCodeInAReadableImage) {
  EXPECT_EQ(failureOf(encodePng(filled(300, 200, 255))), "No readable QR code found");
}

// The largest image allowed, with the code small in one corner (grey, to keep it quick).
TEST(ReadQrImage, AcceptsTheLargestImage) {
  const Rgba code = decodePng(transferQrPng(kLink));
  const int width = 6000, height = 4000, left = 5000, top = 3200;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < 2 * code.height; ++y)
    for (int x = 0; x < 2 * code.width; ++x)
      grey[static_cast<std::size_t>(top + y) * width + left + x] = code.at(x / 2, y / 2)[0];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t bytes = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &bytes, 0, grey.data(), 0, nullptr));
  std::vector<std::uint8_t> png(bytes);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &bytes, 0, grey.data(), 0, nullptr));
  png.resize(bytes);
  EXPECT_EQ(readQrImage(png), kLink);
}

TEST(ReadQrImage, DarkCodeOnTransparentGround) {
  Rgba img = decodePng(transferQrPng(kLink));
  for (std::size_t i = 0; i < img.px.size(); i += 4)
    if (img.px[i] == 255) img.px[i] = img.px[i + 1] = img.px[i + 2] = img.px[i + 3] = 0;
  EXPECT_EQ(readQrImage(encodePng(img)), kLink);
}

}  // namespace
}  // namespace qiro
