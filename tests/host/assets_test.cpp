#include "lib/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "lib/csp.h"

namespace qiro::host {
namespace {

TEST(AssetTable, HoldsTheFourteenEntriesEachDecompressing) {
  const auto table = assetTable();
  ASSERT_EQ(table.size(), 14U);
  std::set<std::string> fixed;
  int scripts = 0;
  int styles = 0;
  for (const Asset& asset : table) {
    const std::string path(asset.path);
    EXPECT_FALSE(asset.brotli.empty()) << path;
    EXPECT_NO_THROW((void)decompressAsset(asset)) << path;
    if (path.starts_with("/assets/app-") && path.ends_with(".js")) {
      ++scripts;
    } else if (path.starts_with("/assets/app-") && path.ends_with(".css")) {
      ++styles;
    } else {
      fixed.insert(path);
    }
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  EXPECT_EQ(fixed, (std::set<std::string>{
                       "/index.html", "/fonts/inter-latin.woff2", "/fonts/OFL-Inter.txt",
                       "/brand/app-icon.png", "/brand/icon-16.png", "/brand/icon-32.png",
                       "/brand/icon-192.png", "/brand/icon-512.png", "/brand/icon-maskable.png",
                       "/brand/apple-touch-icon.png", "/brand/favicon.ico", "/brand/stamp.svg"}));
}

TEST(AssetTable, EntryDocumentMatchesTheBuiltFileAndCarriesThePolicy) {
  const Asset* index = findAsset("/index.html");
  ASSERT_NE(index, nullptr);
  const std::string html = decompressAsset(*index);
  std::ifstream built(QIRO_ASSETS_INDEX, std::ios::binary);
  std::stringstream expected;
  expected << built.rdbuf();
  EXPECT_EQ(html, expected.str());
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                      std::string(kContentSecurityPolicy) + "\">"),
            std::string::npos);
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("content=\"width=device-width,initial-scale=1\""), std::string::npos);
  EXPECT_NE(html.find("<link rel=\"icon\" href=\"/brand/icon-32.png\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Qiro Auth</title>"), std::string::npos);
  EXPECT_NE(html.find("<script type=\"module\" src=\"/assets/app-"), std::string::npos);
  EXPECT_NE(html.find("<body><div id=\"app\"></div></body>"), std::string::npos);
}

TEST(AssetTable, StampIsSingleColourInTheCurrentTextColour) {
  const Asset* stamp = findAsset("/brand/stamp.svg");
  ASSERT_NE(stamp, nullptr);
  const std::string svg = decompressAsset(*stamp);
  EXPECT_NE(svg.find("currentColor"), std::string::npos);
  EXPECT_EQ(svg.find('#'), std::string::npos);
}

struct LookupCase {
  const char* request;
  const char* found;  // nullptr: not served
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesOnlyTableEntries) {
  const Asset* asset = findAsset(GetParam().request);
  if (GetParam().found == nullptr) {
    EXPECT_EQ(asset, nullptr);
  } else {
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, GetParam().found);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    ::testing::Values(LookupCase{"/index.html", "/index.html"}, LookupCase{"/", "/index.html"},
                      LookupCase{"", "/index.html"},
                      LookupCase{"/index.html?x=1#top", "/index.html"},
                      LookupCase{"/brand/favicon.ico", "/brand/favicon.ico"},
                      LookupCase{"/fonts/inter-latin.woff2", "/fonts/inter-latin.woff2"},
                      LookupCase{"/INDEX.HTML", nullptr}, LookupCase{"index.html", nullptr},
                      LookupCase{"/../index.html", nullptr}, LookupCase{"//index.html", nullptr},
                      LookupCase{"/brand/", nullptr}, LookupCase{"/brand/missing.png", nullptr},
                      LookupCase{"/index.html/", nullptr}));

TEST(AssetDecompress, DamagedStreamIsRefused) {
  const Asset* index = findAsset("/index.html");
  ASSERT_NE(index, nullptr);
  const auto bytes = index->brotli;
  // Cut short, and with garbage behind a complete stream.
  const Asset cut{"/cut", bytes.first(bytes.size() / 2)};
  EXPECT_THROW((void)decompressAsset(cut), std::runtime_error);
  static const unsigned char kGarbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  const Asset garbage{"/garbage", kGarbage};
  EXPECT_THROW((void)decompressAsset(garbage), std::runtime_error);
}

struct MimeCase {
  const char* path;
  const char* type;
};

void PrintTo(const MimeCase& c, std::ostream* os) { *os << c.path; }

class MimeTypes : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypes, ByExtension) { EXPECT_EQ(mimeTypeFor(GetParam().path), GetParam().type); }

INSTANTIATE_TEST_SUITE_P(Files, MimeTypes,
                         ::testing::Values(MimeCase{"/index.html", "text/html"},
                                           MimeCase{"/assets/app-1a2b.js", "text/javascript"},
                                           MimeCase{"/assets/app-1a2b.css", "text/css"},
                                           MimeCase{"/fonts/inter-latin.woff2", "font/woff2"},
                                           MimeCase{"/fonts/OFL-Inter.txt", "text/plain"},
                                           MimeCase{"/brand/icon-16.png", "image/png"},
                                           MimeCase{"/brand/favicon.ico", "image/x-icon"},
                                           MimeCase{"/brand/stamp.svg", "image/svg+xml"},
                                           MimeCase{"/brand/noext", "application/octet-stream"},
                                           MimeCase{"/assets/APP.JS", "application/octet-stream"}));

TEST(ContentSecurityPolicy, DirectivesInOrder) {
  EXPECT_EQ(kContentSecurityPolicy,
            "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; font-src 'self'; "
            "connect-src norvo://localhost/invoke norvo://localhost/qr-frame; "
            "media-src blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
            "frame-src 'none'; child-src 'none'");
}

}  // namespace
}  // namespace qiro::host
