#include <gtest/gtest.h>

#include <ostream>

#include "lib/origin.h"

namespace qiro::host {
namespace {

struct PageCase {
  const char* uri;
  bool served;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << '"' << c.uri << '"'; }

class ServedPage : public ::testing::TestWithParam<PageCase> {};

// The web view may only show the pages this program serves; every other address (the
// loopback web form of the origin included) is content from elsewhere.
TEST_P(ServedPage, OnlyTheServedOrigin) {
  EXPECT_EQ(isServedPage(GetParam().uri), GetParam().served) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ServedPage,
    ::testing::Values(
        PageCase{"norvo://localhost/index.html", true},
        PageCase{"norvo://localhost/index.html#top", true},
        PageCase{"norvo://localhost/brand/icon-32.png", true},
        PageCase{"http://norvo.localhost/index.html", false},
        PageCase{"https://norvo.localhost/index.html", false},
        PageCase{"norvo://evil.example/index.html", false},
        PageCase{"norvo://localhost.evil.example/", false},
        PageCase{"NORVO://localhost/index.html", true},  // schemes are case-insensitive
        PageCase{"https://example.com/", false}, PageCase{"about:blank", false},
        PageCase{"about:srcdoc", false}, PageCase{"data:text/html,<p>x</p>", false},
        PageCase{"file:///home/user/link.html", false}, PageCase{"javascript:alert(1)", false},
        PageCase{"blob:norvo://localhost/3f1c", false}, PageCase{"", false}));

}  // namespace
}  // namespace qiro::host
