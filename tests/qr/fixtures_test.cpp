// Image files on disk: each code image has its expected text beside it (same name, .txt),
// and every image under none/ holds no code.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "qr/decode.h"
#include "qr_test_util.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;
using test::fixtures;
using test::readFile;

const std::set<std::string> kImageExtensions = {".png", ".jpg", ".webp", ".gif", ".bmp"};

std::vector<fs::path> imagesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && kImageExtensions.contains(e.path().extension().string()))
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(QrFixtures, EachImageReadsToTheTextBesideIt) {
  const auto images = imagesIn(fixtures());
  ASSERT_GE(images.size(), 5u);
  for (const auto& image : images) {
    SCOPED_TRACE(image.filename().string());
    auto expected = readFile(fs::path(image).replace_extension(".txt"));
    const std::string text(expected.begin(), expected.end());
    std::string got;
    ASSERT_NO_THROW(got = readQrImage(readFile(image)));
    EXPECT_EQ(got, text);
  }
}

TEST(QrFixtures, ImagesWithoutCodeReadToNothing) {
  const auto images = imagesIn(fixtures() / "none");
  ASSERT_GE(images.size(), 4u);
  for (const auto& image : images) {
    SCOPED_TRACE(image.filename().string());
    std::string text;
    EXPECT_EQ(test::messageOf([&] { text = readQrImage(readFile(image)); }),
              "No readable QR code found")
        << "read: " << text;
  }
}

}  // namespace
}  // namespace qiro
