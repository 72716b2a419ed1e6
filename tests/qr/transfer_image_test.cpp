#include "qr/transfer_image.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/user_error.h"
#include "links.h"
#include "qr/decode.h"
#include "qr_test_util.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using test::decodePng;
using test::NamedLink;

class TransferRoundTrip : public ::testing::TestWithParam<NamedLink> {};

TEST_P(TransferRoundTrip, OurDecoderReadsBackExactlyTheLink) {
  const std::string& link = GetParam().link;
  const auto png = transferQrPng(link);
  EXPECT_EQ(readQrImage(png), link);
}

INSTANTIATE_TEST_SUITE_P(Links, TransferRoundTrip, ::testing::ValuesIn(test::roundTripLinks()),
                         [](const auto& p) { return p.param.name; });

std::string messageOf(std::string_view link) {
  return test::messageOf([&] { (void)transferQrPng(link); });
}

TEST(TransferImage, FitsUpToTheCapacityAtLevelM) {
  EXPECT_NO_THROW((void)transferQrPng(test::paddedLink(test::kByteCapacityM, 'x')));
  // Digits go into numeric segments, so a mostly numeric text fits well beyond that.
  EXPECT_NO_THROW((void)transferQrPng(test::paddedLink(5500, '7')));
}

TEST(TransferImage, RefusesWhatNoCodeHolds) {
  EXPECT_EQ(messageOf(test::paddedLink(test::kByteCapacityM + 1, 'x')), "Could not create QR code");
  EXPECT_EQ(messageOf(std::string(8000, '7')), "Could not create QR code");
  EXPECT_EQ(messageOf(""), "Could not create QR code");
  // Cut at the NUL, the code would carry a different link than the one asked for.
  EXPECT_EQ(messageOf(std::string("otpauth://totp/a\0b?secret=AAAA", 30)),
            "Could not create QR code");
}

// Every pixel has the colour of the module under its centre, with 2 light modules around
// the code, whatever the version.
TEST(TransferImage, PixelsFollowTheModulesBlackOnWhite) {
  for (const std::string& link :
       {std::string("otpauth://totp/a?secret=AAAA"), test::roundTripLinks()[0].link,
        test::paddedLink(test::kByteCapacityM, 'x')}) {
    SCOPED_TRACE(link.size());
    png_uint_32 sourceFormat = 0;
    const auto img = decodePng(transferQrPng(link), &sourceFormat);
    ASSERT_EQ(img.width, 280);
    ASSERT_EQ(img.height, 280);
    EXPECT_TRUE(sourceFormat & PNG_FORMAT_FLAG_ALPHA);

    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(link.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    ASSERT_TRUE(code);
    const int n = code->width;
    const double moduleSize = 280.0 / (n + 4);
    const auto moduleOf = [&](int px) {
      return static_cast<int>(std::floor((px + 0.5) / moduleSize)) - 2;
    };
    int mismatches = 0;
    for (int y = 0; y < 280; ++y) {
      for (int x = 0; x < 280; ++x) {
        const int mx = moduleOf(x), my = moduleOf(y);
        const bool dark = mx >= 0 && my >= 0 && mx < n && my < n && (code->data[my * n + mx] & 1);
        const std::uint8_t* p = img.at(x, y);
        const std::uint8_t v = dark ? 0 : 255;
        if (p[0] != v || p[1] != v || p[2] != v || p[3] != 255) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(TransferImage, DataUrlCarriesThePng) {
  const auto png = transferQrPng("otpauth://totp/a?secret=AAAA");
  const std::string url = pngDataUrl(png);
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(url.rfind(prefix, 0), 0u);
  const std::string b64 = url.substr(prefix.size());
  std::vector<std::uint8_t> back(b64.size());
  const int n = EVP_DecodeBlock(back.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                                static_cast<int>(b64.size()));
  ASSERT_GE(n, 0);
  const std::size_t padding = std::count(b64.end() - 2, b64.end(), '=');
  back.resize(static_cast<std::size_t>(n) - padding);
  EXPECT_EQ(back, png);
  EXPECT_EQ(pngDataUrl({}), prefix);
}

}  // namespace
}  // namespace qiro
