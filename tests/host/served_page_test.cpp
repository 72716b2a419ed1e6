#include <gtest/gtest.h>

#include <ostream>

#include "lib/origin.h"

namespace qiro::host {
namespace {

struct PageCase {
  const char* uri;
  bool served;
  bool document = false;  // the page's own document
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << '"' << c.uri << '"'; }

class ServedPage : public ::testing::TestWithParam<PageCase> {};

// The web view may only show the pages this program serves; every other address (the
// loopback web form of the origin included) is content from elsewhere.
TEST_P(ServedPage, OnlyTheServedOrigin) {
  EXPECT_EQ(isServedPage(GetParam().uri), GetParam().served) << GetParam().uri;
  EXPECT_EQ(isPageDocument(GetParam().uri), GetParam().document) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ServedPage,
    ::testing::Values(
        PageCase{"norvo://localhost/index.html", true, true},
        PageCase{"norvo://localhost/index.html#top", true, true},
        PageCase{"norvo://localhost/brand/icon-32.png", true},
        PageCase{"norvo://localhost/invoke", true},
        PageCase{"norvo://localhost/qr-frame?width=1&height=1", true},
        PageCase{"norvo://localhost/index.html?x=1", true},
        PageCase{"norvo://localhost:8/index.html", true},
        PageCase{"norvo://me@localhost/index.html", true}, PageCase{"norvo://localhost/", true},
        PageCase{"norvo://localhost/index.html/", true},
        PageCase{"http://norvo.localhost/index.html", false},
        PageCase{"https://norvo.localhost/index.html", false},
        PageCase{"norvo://evil.example/index.html", false},
        PageCase{"norvo://localhost.evil.example/", false},
        PageCase{"NORVO://localhost/index.html", true, true},  // schemes are case-insensitive
        PageCase{"https://example.com/", false}, PageCase{"about:blank", false},
        PageCase{"about:srcdoc", false}, PageCase{"data:text/html,<p>x</p>", false},
        PageCase{"file:///home/user/link.html", false}, PageCase{"javascript:alert(1)", false},
        PageCase{"blob:norvo://localhost/3f1c", false}, PageCase{"", false}));

}  // namespace
}  // namespace qiro::host
