#include "window/titlebar_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qiro::host {
namespace {

TEST(TitlebarScript, WritesTheNameAsAJsonLiteralInTheMountCall) {
  const std::string script = titlebarInitScript("Qiro Auth");
  EXPECT_NE(script.find("start(\"Qiro Auth\", function invoke(action)"), std::string::npos);
  EXPECT_EQ(script.find("@NORVO_APP_NAME@"), std::string::npos);
  // Everything but the slot is the source unchanged.
  const std::string_view source = titlebarScriptSource();
  EXPECT_EQ(script.size(), source.size() - std::string_view("/*@NORVO_APP_NAME@*/").size() +
                               std::string_view("\"Qiro Auth\"").size());
  EXPECT_TRUE(script.starts_with(source.substr(0, source.find("/*@NORVO_APP_NAME@*/"))));
}

struct NameCase {
  const char* name;
  const char* literal;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.literal; }

class TitlebarName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TitlebarName, IsEscapedSoTheScriptStaysValid) {
  const std::string script = titlebarInitScript(GetParam().name);
  EXPECT_NE(script.find(std::string("start(") + GetParam().literal + ", function"),
            std::string::npos)
      << script.substr(script.find("start("), 80);
}

INSTANTIATE_TEST_SUITE_P(Names, TitlebarName,
                         ::testing::Values(NameCase{"Qiro Auth", R"("Qiro Auth")"},
                                           NameCase{"A \"quoted\" name", R"("A \"quoted\" name")"},
                                           NameCase{"back\\slash", R"("back\\slash")"},
                                           NameCase{"line\nbreak", R"("line\nbreak")"},
                                           NameCase{"</script>", R"("</script>")"},
                                           NameCase{"Qiro \u2028 Auth", R"("Qiro \u2028 Auth")"},
                                           NameCase{"Zoë", R"("Zo\u00eb")"},
                                           NameCase{"", R"("")"}));

TEST(TitlebarScript, CarriesTheFixedTextsOfTheChrome) {
  const std::string script = titlebarInitScript("Qiro Auth");
  for (const char* text :
       {"Window control unavailable. Use the desktop window menu.", "Minimize window",
        "Maximize window", "Restore window", "Close window", "Window navigation",
        "norvo-close-request", "norvo-titlebar-ready", "__NORVO_TITLEBAR__", "data-norvo-desktop",
        "data-norvo-maximized", "\" window\"", "fetch(\"norvo://localhost/invoke\"",
        "M8 8h10v10H8zM6 15H4V4h11v2"}) {
    EXPECT_NE(script.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qiro::host
