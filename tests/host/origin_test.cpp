#include "lib/origin.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qiro::host {
namespace {

struct OriginCase {
  const char* uri;
  bool asset;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << '"' << c.uri << '"'; }

class AssetOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(AssetOrigin, ComparesSchemeAndHostExactly) {
  EXPECT_EQ(isAssetOrigin(GetParam().uri), GetParam().asset) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Uris, AssetOrigin,
    ::testing::Values(
        OriginCase{"norvo://localhost/index.html", true}, OriginCase{"norvo://localhost", true},
        OriginCase{"norvo://localhost:8080/x?y#z", true},
        OriginCase{"http://norvo.localhost/index.html", true},
        OriginCase{"https://norvo.localhost:443/a/b?c", true},
        OriginCase{"norvo://evil.example/index.html", false},
        OriginCase{"norvo://localhost.evil.example/", false},
        OriginCase{"norvo://norvo.localhost/", false}, OriginCase{"http://localhost/", false},
        OriginCase{"https://evil.example/norvo.localhost", false},
        OriginCase{"http://norvo.localhost.evil.example/", false},
        OriginCase{"http://user@evil.example/", false}, OriginCase{"ftp://norvo.localhost/", false},
        OriginCase{"file:///index.html", false}, OriginCase{"about:blank", false},
        OriginCase{"data:text/html,<p>", false}, OriginCase{"", false},
        OriginCase{"not a uri", false}, OriginCase{"norvo:/localhost/index.html", false}));

struct GrantCase {
  const char* window;
  const char* uri;
  const char* command;
  bool granted;
};

void PrintTo(const GrantCase& c, std::ostream* os) {
  *os << c.window << ' ' << c.uri << ' ' << c.command;
}

class AccessRule : public ::testing::TestWithParam<GrantCase> {};

TEST_P(AccessRule, GrantsOnlyTheMainWindowOnTheAssetOrigin) {
  const auto& c = GetParam();
  EXPECT_EQ(isGranted(c.window, c.uri, c.command), c.granted)
      << c.window << " " << c.uri << " " << c.command;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AccessRule,
    ::testing::Values(GrantCase{"main", "norvo://localhost/index.html", "norvo_window", true},
                      GrantCase{"main", "http://norvo.localhost/", "norvo_window", true},
                      GrantCase{"main", "norvo://localhost/index.html", "auth_submit", true},
                      GrantCase{"main", "norvo://localhost/index.html", "auth_dispatch", true},
                      GrantCase{"other", "norvo://localhost/index.html", "norvo_window", false},
                      GrantCase{"Main", "norvo://localhost/index.html", "norvo_window", false},
                      GrantCase{"main", "https://evil.example/", "norvo_window", false},
                      GrantCase{"main", "https://evil.example/", "auth_start", false},
                      GrantCase{"main", "norvo://localhost/index.html", "norvo_shell", false},
                      GrantCase{"main", "norvo://localhost/index.html", "auth_unknown", false},
                      GrantCase{"main", "norvo://localhost/index.html", "", false},
                      GrantCase{"main", "norvo://localhost/index.html", "NORVO_WINDOW", false}));

}  // namespace
}  // namespace qiro::host
