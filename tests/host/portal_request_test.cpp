#include "lib/portal_request.h"

#include <gtest/gtest.h>

#include <regex>

namespace qiro::host {
namespace {

TEST(PortalRequest, PathFromUniqueNameAndToken) {
  EXPECT_EQ(portalRequestPath(":1.42", "qiro_ab"),
            "/org/freedesktop/portal/desktop/request/1_42/qiro_ab");
  EXPECT_EQ(portalRequestPath(":1.2.3", "t"), "/org/freedesktop/portal/desktop/request/1_2_3/t");
}

TEST(PortalRequest, TokensAreObjectPathElementsAndDiffer) {
  const std::string a = portalToken(), b = portalToken();
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(a, std::regex("qiro_[A-Za-z0-9_]{30,}"))) << a;
}

struct AnswerCase {
  const char* name;
  std::uint32_t code;
  const char* uri;
  PortalAnswer answer;
  const char* path;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ScreenshotAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ScreenshotAnswers, OnlyALocalFileIsAPicture) {
  const auto got = screenshotAnswer(GetParam().code, GetParam().uri);
  EXPECT_EQ(got.answer, GetParam().answer);
  EXPECT_EQ(got.path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ScreenshotAnswers,
    ::testing::Values(
        AnswerCase{"File", 0, "file:///home/u/Pictures/Screenshot%20one.png", PortalAnswer::Picture,
                   "/home/u/Pictures/Screenshot one.png"},
        AnswerCase{"Cancelled", 1, "", PortalAnswer::Cancelled, ""},
        AnswerCase{"CancelledWithFile", 1, "file:///tmp/a.png", PortalAnswer::Cancelled, ""},
        AnswerCase{"Other", 2, "file:///tmp/a.png", PortalAnswer::Failed, ""},
        AnswerCase{"NoUri", 0, "", PortalAnswer::Failed, ""},
        AnswerCase{"Remote", 0, "https://example.com/a.png", PortalAnswer::Failed, ""},
        AnswerCase{"RemoteHost", 0, "file://other-host/tmp/a.png", PortalAnswer::Failed, ""},
        AnswerCase{"Relative", 0, "a.png", PortalAnswer::Failed, ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qiro::host
