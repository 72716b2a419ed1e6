// The frame address as hostile input: who may send a frame, which addresses and lengths are
// read at all, and that a frame decodes as its RGBA pixels do.
#include "lib/frame_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "qr/decode.h"
#include "tests/qr/qr_test_util.h"

namespace qiro::host {
namespace {

using namespace frame_refusals;

constexpr std::string_view kPage = "norvo://localhost/index.html";
constexpr std::string_view kFrame = "norvo://localhost/qr-frame?width=1280&height=720";

FrameRequestFacts granted(std::string_view uri = kFrame) {
  return {.method = "POST",
          .uri = uri,
          .from_main_view = true,
          .window_label = "main",
          .page_uri = kPage,
          .content_length = std::nullopt};
}

std::variant<FrameAsk, FrameRefusal> check(const FrameRequestFacts& facts) {
  return checkFrameRequest(facts);
}

TEST(FrameRequest, TheMainWindowsPageMaySendAFrame) {
  EXPECT_EQ(check(granted()), (std::variant<FrameAsk, FrameRefusal>(FrameAsk{1280, 720})));
  auto stated = granted("norvo://localhost/qr-frame?height=1&width=1");
  stated.content_length = 1;
  EXPECT_EQ(check(stated), (std::variant<FrameAsk, FrameRefusal>(FrameAsk{1, 1})));
  EXPECT_EQ(check(granted("NORVO://localhost/qr-frame?width=720&height=8192")),
            (std::variant<FrameAsk, FrameRefusal>(FrameAsk{720, 8192})));
}

struct RefusedCase {
  const char* what;
  FrameRequestFacts facts;
  FrameRefusal refusal;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class FrameRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FrameRefused, BeforeTheBodyIsRead) {
  const auto result = check(GetParam().facts);
  ASSERT_TRUE(std::holds_alternative<FrameRefusal>(result)) << GetParam().what;
  EXPECT_EQ(std::get<FrameRefusal>(result), GetParam().refusal) << GetParam().what;
}

RefusedCase with(const char* what, void (*change)(FrameRequestFacts&), FrameRefusal refusal) {
  FrameRequestFacts facts = granted();
  change(facts);
  return {what, facts, refusal};
}

RefusedCase at(const char* uri, FrameRefusal refusal = kBadSize) {
  return {uri, granted(uri), refusal};
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FrameRefused,
    ::testing::Values(
        // The caller comes first: nothing else is looked at for a stranger.
        with(
            "another web view", [](FrameRequestFacts& f) { f.from_main_view = false; }, kForbidden),
        with(
            "another window", [](FrameRequestFacts& f) { f.window_label = "settings"; },
            kForbidden),
        with(
            "a page elsewhere", [](FrameRequestFacts& f) { f.page_uri = "https://example.com/"; },
            kForbidden),
        with(
            "a blank page", [](FrameRequestFacts& f) { f.page_uri = "about:blank"; }, kForbidden),
        with(
            "no page", [](FrameRequestFacts& f) { f.page_uri = ""; }, kForbidden),
        with(
            "a stranger's GET",
            [](FrameRequestFacts& f) {
              f.from_main_view = false;
              f.method = "GET";
            },
            kForbidden),
        with(
            "GET", [](FrameRequestFacts& f) { f.method = "GET"; }, kNotPost),
        with(
            "PUT", [](FrameRequestFacts& f) { f.method = "PUT"; }, kNotPost),
        with(
            "post in lower case", [](FrameRequestFacts& f) { f.method = "post"; }, kNotPost),
        // The size in the address.
        at("norvo://localhost/qr-frame"), at("norvo://localhost/qr-frame?width=1280"),
        at("norvo://localhost/qr-frame?height=720"),
        at("norvo://localhost/qr-frame?width=&height=720"),
        at("norvo://localhost/qr-frame?width=0&height=720"),
        at("norvo://localhost/qr-frame?width=1281&height=720"),
        at("norvo://localhost/qr-frame?width=1280&height=8193"),
        at("norvo://localhost/qr-frame?width=-1&height=720"),
        at("norvo://localhost/qr-frame?width=12a&height=720"),
        at("norvo://localhost/qr-frame?width=01280&height=720"),
        at("norvo://localhost/qr-frame?width=1e3&height=720"),
        at("norvo://localhost/qr-frame?width=%2D1&height=720"),
        at("norvo://localhost/qr-frame?width=99999999999&height=720"),
        at("norvo://localhost/qr-frame?width=1280&width=640&height=720"),
        at("norvo://localhost/qr-frame?width=1280&height=720&luma=1"),
        at("norvo://localhost/qr-frame?width=1280&height=720&"),
        at("norvo://localhost/qr-frame?width=1280&height=720#x"),
        at("norvo://localhost/qr-frame/?width=1280&height=720"),
        at("norvo://evil.example/qr-frame?width=1280&height=720"),
        at("https://norvo.localhost/qr-frame?width=1280&height=720"),
        // A stated length must be the frame's.
        with(
            "a longer body stated", [](FrameRequestFacts& f) { f.content_length = 1280 * 720 + 1; },
            kTooLarge),
        with(
            "a huge body stated", [](FrameRequestFacts& f) { f.content_length = UINT64_MAX; },
            kTooLarge),
        with(
            "a shorter body stated",
            [](FrameRequestFacts& f) { f.content_length = 1280 * 720 - 1; }, kTooSmall),
        with(
            "no body stated as empty", [](FrameRequestFacts& f) { f.content_length = 0; },
            kTooSmall)));

TEST(FrameRequest, TheBodyMustBeExactlyTheFrame) {
  const FrameAsk ask{4, 3};
  EXPECT_EQ(checkFrameBody(ask, 12), std::nullopt);
  EXPECT_EQ(checkFrameBody(ask, 13), kTooLarge);
  EXPECT_EQ(checkFrameBody(ask, 11), kTooSmall);
  EXPECT_EQ(checkFrameBody(ask, 0), kTooSmall);
}

// Grey bytes made with the page's weights decode exactly as the RGBA pixels do.
TEST(FrameRequest, AFrameDecodesAsItsPixels) {
  for (const char* name : {"totp_transfer.png", "totp_white_on_black.png"}) {
    std::ifstream in(std::filesystem::path(QIRO_FIXTURES) / "qr" / name, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const test::Rgba rgba = test::decodePng(file);
    std::vector<std::uint8_t> grey(rgba.px.size() / 4);
    for (std::size_t i = 0; i < grey.size(); ++i) {
      const auto* p = &rgba.px[i * 4];
      grey[i] = static_cast<std::uint8_t>((306 * p[0] + 601 * p[1] + 117 * p[2] + 0x200) >> 10);
    }
    const auto expected = decodeQr(rgba.px, rgba.width, rgba.height);
    ASSERT_TRUE(expected) << name;
    const std::string reply = decodeFrame(grey, FrameAsk{rgba.width, rgba.height});
    EXPECT_EQ(nlohmann::json::parse(reply), *expected) << name;
  }
  std::vector<std::uint8_t> blank(64 * 48, 128);
  EXPECT_EQ(decodeFrame(blank, FrameAsk{64, 48}), "null");
}

}  // namespace
}  // namespace qiro::host
