// Several codes in one picture (a screen capture): every one found, in reading order, and
// the window system's pixel layouts read alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "qr/decode.h"
#include "qr/screen_image.h"
#include "qr/transfer_image.h"
#include "qr_test_util.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using test::Rgba;

std::string link(char issuer) {
  return std::string("otpauth://totp/") + issuer +
         ":alice?secret=JBSWY3DPEHPK3PXP&issuer=" + issuer;
}

struct Placed {
  char issuer;
  int x, y;
};

// Codes of 280 × 280 pixels on a white canvas.
Rgba canvasWith(int width, int height, const std::vector<Placed>& codes) {
  Rgba canvas = test::filled(width, height, 255);
  for (const Placed& p : codes) {
    const Rgba code = test::decodePng(transferQrPng(link(p.issuer)));
    for (int y = 0; y < code.height; ++y)
      std::copy_n(code.at(0, y), code.width * 4, canvas.at(p.x, p.y + y));
  }
  return canvas;
}

std::vector<std::uint8_t> greyOf(const Rgba& img) {
  std::vector<std::uint8_t> grey;
  for (std::size_t i = 0; i < img.px.size(); i += 4) grey.push_back(img.px[i]);
  return grey;
}

std::vector<std::string> links(std::string_view issuers) {
  std::vector<std::string> out;
  for (char c : issuers) out.push_back(link(c));
  return out;
}

struct OrderCase {
  std::string name;
  std::vector<Placed> codes;
  std::string order;  // issuers in the order they must come
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class ReadingOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReadingOrder, EveryCodeRowsTopToBottomEachLeftToRight) {
  Rgba canvas = canvasWith(1000, 700, GetParam().codes);
  auto grey = greyOf(canvas);
  EXPECT_EQ(decodeQrCodesGrey(grey, canvas.width, canvas.height), links(GetParam().order));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadingOrder,
    ::testing::Values(
        OrderCase{"One", {{'A', 300, 200}}, "A"},
        OrderCase{"RowPlacedOutOfOrder", {{'C', 700, 20}, {'A', 10, 20}, {'B', 360, 20}}, "ABC"},
        OrderCase{"RowSlightlyOutOfLine", {{'B', 360, 20}, {'A', 10, 120}, {'C', 700, 60}}, "ABC"},
        OrderCase{
            "TwoRows", {{'D', 360, 400}, {'B', 360, 10}, {'C', 10, 400}, {'A', 10, 10}}, "ABCD"},
        OrderCase{"LowerLeftAfterUpperRight", {{'B', 10, 410}, {'A', 700, 10}}, "AB"},
        OrderCase{"SameCodeTwice", {{'A', 10, 10}, {'A', 700, 400}}, "A"},
        OrderCase{"None", {}, ""}),
    [](const auto& p) { return p.param.name; });

TEST(DecodeQrCodes, LightCodesOnDarkGround) {
  const Rgba canvas = test::inverted(canvasWith(1000, 400, {{'B', 500, 50}, {'A', 50, 50}}));
  auto grey = greyOf(canvas);
  EXPECT_EQ(decodeQrCodesGrey(grey, canvas.width, canvas.height), links("AB"));
}

TEST(DecodeQrCodes, RefusesABufferShorterThanItsSize) {
  std::vector<std::uint8_t> grey(99);
  EXPECT_THROW((void)decodeQrCodesGrey(grey, 10, 10), std::invalid_argument);
  EXPECT_TRUE(decodeQrCodesGrey(grey, 0, 10).empty());
}

TEST(ReadQrImageCodes, EveryCodeOfAFileOrTheFileMessages) {
  const Rgba canvas = canvasWith(700, 320, {{'B', 360, 20}, {'A', 10, 20}});
  EXPECT_EQ(readQrImageCodes(test::encodePng(canvas)), links("AB"));
  const auto failure = [](std::span<const std::uint8_t> file) {
    return test::messageOf([&] { (void)readQrImageCodes(file); });
  };
  EXPECT_EQ(failure(test::encodePng(test::filled(300, 200, 255))), "No readable QR code found");
  const std::string text = "not an image";
  EXPECT_EQ(failure(std::vector<std::uint8_t>(text.begin(), text.end())), "Cannot read image");
  std::vector<std::uint8_t> big = test::encodePng(canvas);
  big.resize(kMaxImageFileBytes + 1);
  EXPECT_EQ(failure(big), "Image exceeds 15 MB");
}

// --- screen pixels ---------------------------------------------------------------------

struct Layout {
  std::string name;
  int bitsPerPixel;
  bool bigEndian;
  std::uint32_t red, green, blue;
  int padding;  // bytes after each row
  friend void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }
};

// The canvas packed as `l` says, each colour scaled down to its mask's width.
std::vector<std::uint8_t> packed(const Rgba& img, const Layout& l, int& bytesPerLine) {
  const int bytes = l.bitsPerPixel / 8;
  bytesPerLine = img.width * bytes + l.padding;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(bytesPerLine) * img.height, 0xAB);
  const auto put = [](std::uint32_t mask, std::uint8_t v) {
    if (mask == 0) return 0u;
    const int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
    return (static_cast<std::uint32_t>(v) >> (8 - bits)) << shift;
  };
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      const std::uint32_t v = put(l.red, p[0]) | put(l.green, p[1]) | put(l.blue, p[2]);
      std::uint8_t* o =
          &out[static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * bytes];
      for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (l.bigEndian ? bytes - 1 - i : i);
        o[i] = static_cast<std::uint8_t>(v >> shift);
      }
    }
  return out;
}

class ScreenLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(ScreenLayouts, ReadAlike) {
  const Layout& l = GetParam();
  // Blue modules on a pink ground: read with red and blue swapped, both come out the same
  // grey and no code is left to find.
  Rgba canvas = canvasWith(700, 320, {{'B', 360, 20}, {'A', 10, 20}});
  for (std::size_t i = 0; i < canvas.px.size(); i += 4) {
    const bool dark = canvas.px[i] == 0;
    canvas.px[i] = dark ? 0 : 255;
    canvas.px[i + 1] = 0;
    canvas.px[i + 2] = dark ? 255 : 158;
  }
  int bytesPerLine = 0;
  const auto data = packed(canvas, l, bytesPerLine);
  const ScreenPixels screen{data,        canvas.width, canvas.height, bytesPerLine, l.bitsPerPixel,
                            l.bigEndian, l.red,        l.green,       l.blue};
  EXPECT_EQ(decodeScreenQr(screen), links("AB"));
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, ScreenLayouts,
    ::testing::Values(Layout{"Bgrx32", 32, false, 0xff0000, 0xff00, 0xff, 0},
                      Layout{"Xrgb32BigEndian", 32, true, 0xff0000, 0xff00, 0xff, 0},
                      Layout{"Rgbx32", 32, false, 0xff, 0xff00, 0xff0000, 8},
                      Layout{"Bgr24", 24, false, 0xff0000, 0xff00, 0xff, 3},
                      Layout{"Rgb565", 16, false, 0xf800, 0x07e0, 0x001f, 2},
                      Layout{"Rgb565BigEndian", 16, true, 0xf800, 0x07e0, 0x001f, 0}),
    [](const auto& p) { return p.param.name; });

TEST(DecodeScreenQr, RefusesLayoutsTheDataCannotHold) {
  const std::vector<std::uint8_t> data(404 * 10);
  const auto layout = [&](int bytesPerLine, int bits, std::size_t size) {
    return ScreenPixels{std::span(data).first(size), 100, 10, bytesPerLine, bits};
  };
  EXPECT_THROW((void)decodeScreenQr(layout(399, 32, 4000)), std::invalid_argument);
  EXPECT_THROW((void)decodeScreenQr(layout(400, 32, 3999)), std::invalid_argument);
  EXPECT_THROW((void)decodeScreenQr(layout(400, 8, 4000)), std::invalid_argument);
  EXPECT_TRUE(decodeScreenQr(layout(400, 32, 4000)).empty());
  // The last row needs no padding after it.
  EXPECT_TRUE(decodeScreenQr(layout(404, 32, 404 * 9 + 400)).empty());
}

}  // namespace
}  // namespace qiro
