// The vault's text is read as it goes, never as a tree: what it accepts, and how it refuses
// (the first line and the number of lines of the refusal).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "tests/support/user_error_message.h"
#include "vault/document.h"

namespace qiro {
namespace {

constexpr const char* kPrefs =
    R"("prefs":{"theme":"light","hide":false,"compact":false,"sort":"issuer","autoLock":300})";
constexpr const char* kEntry =
    R"({"id":"3b241101-e2bb-4255-8caf-4136c566a962","issuer":"Example","account":"ann",)"
    R"("secret":"JBSWY3DPEHPK3PXP","type":"totp","algorithm":"SHA1","digits":6,"period":30,)"
    R"("counter":0,"created":"2024-05-01T12:00:00.000Z")";

std::string withEntry(const std::string& extra) {
  return std::string(R"({"version":1,"entries":[)") + kEntry + extra + "}]," + kPrefs + "}";
}

struct Outcome {
  const char* first;  // "accepted", or the refusal's first line
  std::size_t lines;
};

std::string asText(const std::string& text, VaultDocument& out) {
  const std::string message = test::messageOf([&] { out = parseVault(text); });
  return message.empty() ? "accepted" : message;
}

std::string ones(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += i ? ",1" : "1";
  return list;
}

TEST(DocumentText, AcceptsAndRefusesWordForWord) {
  const std::string deep = std::string(64, '[') + std::string(64, ']');
  const std::string tooDeep = std::string(65, '[') + "1" + std::string(65, ']');
  std::string unknownFields;  // past the checks kept, and some twice
  for (int i = 0; i < 300; ++i) unknownFields += ",\"u" + std::to_string(i % 250) + "\":0";
  const std::string manyEntries = R"({"version":1,"entries":[)" + ones(10001) + "]}";
  const std::string cases[] = {
      withEntry(""),
      "\xEF\xBB\xBF" + withEntry(""),
      "\xEF\xBB" + withEntry(""),
      " \t\r\n" + withEntry("") + " \n",
      withEntry("") + "x",
      withEntry("") + std::string("\0x", 2),
      withEntry("") + std::string(" \0\0{\"", 5),
      std::string("4\0{", 3),
      std::string("\0", 1),
      std::string("[\0]", 3),
      withEntry(std::string(",\"note\":\"a\0b\"", 13)),
      withEntry("") + "{}",
      "",
      "   ",
      "[]",
      "\"vault\"",
      "null",
      "{}",
      R"({"version":1.0,"entries":[],)" + std::string(kPrefs) + "}",
      R"({"version":"1","entries":{},"prefs":[]})",
      R"({"version":1,"entries":[],"prefs":{},"zeta":1,"alpha":{"deep":[[]]},"alpha":2})",
      R"({"entries":[1,"two",null,[],{}],"version":2})",
      R"({"version":1,"entries":[],"entries":[)" + std::string(kEntry) + "}]," + kPrefs + "}",
      withEntry(R"(,"issuer":"First","issuer":7)"),
      withEntry(R"(,"issuer":7,"issuer":"Second")"),
      withEntry(R"(,"tags":[1,2,3],"tags":["a","b"])"),
      withEntry(R"(,"tags":["a","b"],"tags":[{},"",[[["x"]]]])"),
      withEntry(R"(,"note":"tab\t quote\" slash\/ \u00e9\u20ac\ud83d\udd11 \u0000")"),
      withEntry(R"(,"note":"\ud83d")"),
      withEntry(R"(,"note":"\udd11")"),
      withEntry(R"(,"note":"\ud83d\u0041")"),
      withEntry(R"(,"note":"\x")"),
      withEntry(R"(,"note":"\u12G4")"),
      withEntry(",\"note\":\"raw\ttab\""),
      withEntry(",\"note\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91\""),
      withEntry(",\"note\":\"\xC0\xAF\""),
      withEntry(",\"note\":\"\xED\xA0\x80\""),
      withEntry(",\"note\":\"\xF4\x90\x80\x80\""),
      withEntry(",\"note\":\"\xE2\x82\""),
      withEntry(",\"n\xC3\xA9\":1,\"\\u00e9\":2,\"b\":3,\"B\":4"),
      withEntry(unknownFields),
      R"({"version":1,"entries":[)" + std::string(kEntry) + unknownFields + "}]" + unknownFields +
          "," + std::string(kPrefs).substr(0, std::string(kPrefs).size() - 1) + unknownFields +
          "}}",
      withEntry(R"(,"lastUsed":-0)"),
      withEntry(R"(,"lastUsed":-0.0)"),
      withEntry(R"(,"lastUsed":1e-400)"),
      withEntry(R"(,"lastUsed":4.9e-324)"),
      withEntry(R"(,"lastUsed":1e400)"),
      withEntry(R"(,"lastUsed":1.7976931348623157e308)"),
      withEntry(R"(,"order":18446744073709551616)"),
      withEntry(R"(,"order":-9223372036854775809)"),
      withEntry(R"(,"order":1E2,"used":1e+2,"lastUsed":12.5e-1)"),
      withEntry(R"(,"order":01)"),
      withEntry(R"(,"order":1.)"),
      withEntry(R"(,"order":.5)"),
      withEntry(R"(,"order":-)"),
      withEntry(R"(,"order":+1)"),
      withEntry(R"(,"order":1e)"),
      withEntry(R"(,"favorite":tru)"),
      withEntry(R"(,"favorite":nul)"),
      withEntry(R"(,"favorite":true,"deleted":false,"alias":null)"),
      withEntry(R"(,"type":"steam","period":60,"colour":"red")"),
      withEntry(",").substr(0, 60),
      deep,
      tooDeep,
      std::string(70, '[') + "x",
      R"({"version":1,"entries":[)" + std::string(70, '{'),
      manyEntries,
      manyEntries.substr(0, manyEntries.size() - 6) + "\"x",
      R"({"x":{"entries":[)" + ones(20001) + "]}}",
      // Two lists of one name count as one.
      R"({"entries":[)" + ones(5001) + R"(],"entries":[)" + ones(5000) + "]}",
      R"({"entries":[)" + ones(5000) + R"(],"entries":[)" + ones(5000) + "]}",
  };
  const Outcome expected[] = {
      {"accepted", 1},
      {"accepted", 1},
      {"The vault is not valid JSON", 1},
      {"accepted", 1},
      {"The vault is not valid JSON", 1},
      {"accepted", 1},
      {"accepted", 1},
      {"The vault must be a JSON object", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault must be a JSON object", 1},
      {"The vault must be a JSON object", 1},
      {"The vault must be a JSON object", 1},
      {"version is required", 3},
      {"accepted", 1},
      {"version must be 1", 3},
      {"prefs.theme is required", 7},
      {"version must be 1", 16},
      {"accepted", 1},
      {"entries[0].issuer must be text of at most 2048 characters", 1},
      {"accepted", 1},
      {"accepted", 1},
      {"entries[0].tags[0] must be text of 1 to 80 characters", 3},
      {"accepted", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"accepted", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"entries[0].B is not a known field", 4},
      {"entries[0].u0 is not a known field", 21},
      {"entries[0].u0 is not a known field", 21},
      {"accepted", 1},
      {"accepted", 1},
      {"accepted", 1},
      {"accepted", 1},
      {"The vault is not valid JSON", 1},
      {"accepted", 1},
      {"entries[0].order must be a whole number of 0 or more", 1},
      {"entries[0].order must be a whole number of 0 or more", 1},
      {"accepted", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"The vault is not valid JSON", 1},
      {"entries[0].alias must be text of at most 100 characters", 1},
      {"entries[0].colour is not a known field", 2},
      {"The vault is not valid JSON", 1},
      {"The vault must be a JSON object", 1},
      {"The vault is nested too deeply (more than 64 levels)", 1},
      {"The vault is nested too deeply (more than 64 levels)", 1},
      {"The vault is not valid JSON", 1},
      {"entries must have at most 10000 accounts", 1},
      {"The vault is not valid JSON", 1},
      {"version is required", 4},
      {"entries must have at most 10000 accounts", 1},
      {"version is required", 21},
  };
  static_assert(std::size(expected) == std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& text = cases[i];
    VaultDocument read;
    const std::string outcome = asText(text, read);
    EXPECT_EQ(outcome.substr(0, outcome.find('\n')), expected[i].first) << text.substr(0, 160);
    EXPECT_EQ(static_cast<std::size_t>(std::count(outcome.begin(), outcome.end(), '\n')) + 1,
              expected[i].lines)
        << text.substr(0, 160);
    // What is accepted writes out as text that reads back to the same document.
    if (outcome == "accepted") {
      EXPECT_EQ(parseVault(serializeVault(read)), read);
    }
  }
}

TEST(DocumentText, ALongListCostsItsCountNotItsCopy) {
  // Every failed check is counted, though only the first are kept.
  std::string text = R"({"version":1,"entries":[)" + std::string(kEntry) + R"(,"tags":[)";
  constexpr int kTags = 200000;
  for (int i = 0; i < kTags; ++i) text += i ? ",[]" : "[]";
  text += "]}]," + std::string(kPrefs) + "}";
  try {
    (void)parseVault(text);
    FAIL() << "accepted";
  } catch (const ValidationError& e) {
    const std::string why = e.what();
    EXPECT_EQ(why.rfind("entries[0].tags must have at most 50 tags\n"
                        "entries[0].tags[0] must be text of 1 to 80 characters\n",
                        0),
              0u)
        << why.substr(0, 200);
    EXPECT_NE(why.find("\n\u2026 and " + std::to_string(kTags + 1 - 20) + " more problems"),
              std::string::npos)
        << why.substr(why.size() - 80);
    EXPECT_EQ(e.issues().size(), 100u);
  }
}

}  // namespace
}  // namespace qiro
