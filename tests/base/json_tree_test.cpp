#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_input.h"
#include "tests/support/same_tree.h"

namespace qiro {
namespace {

using test::sameTree;

TEST(ReadJsonTree, BuildsWhatNlohmannBuildsAndRefusesWhatItRefuses) {
  const std::vector<std::string> texts = {
      // numbers at the edges of each kind
      "0",
      "-0",
      "-0.0",
      "1.5",
      "1E2",
      "2e-3",
      "1e-400",
      "1e400",
      "-1e400",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "0x10",
      // strings
      R"("plain")",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u0000")",
      R"("\u00e9\u20AC")",
      R"("\ud83d\ude00")",
      R"("\ud83d")",
      R"("\ude00")",
      R"("\ud83d\u0041")",
      R"("\x")",
      "\"caf\xc3\xa9\"",
      "\"\xc3\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"a\tb\"",
      "\"\x7f\"",
      "\"unterminated",
      // literals, structure, white space and the ends of the text
      "true",
      "false",
      "null",
      "nul",
      "True",
      "[]",
      "{}",
      "[1,2,[3,{}]]",
      "[1,]",
      "[,1]",
      R"({"a":1,"a":2})",
      R"({"b":1,"a":{"c":[true,null]}})",
      R"({"a" 1})",
      R"({"a":1,})",
      R"({1:2})",
      " \t\r\n[ 1 , 2 ]\n ",
      "",
      " ",
      "1 2",
      "[1] x",
      std::string("[1]\0x", 5),
      "\xef\xbb\xbf[1]",
      "\xef\xbb[1]",
      "\xef\xbb\xbf",
      R"({"cmd":"auth_codes","args":{"ids":["a","b"],"at":1765870000000,"next":true}})",
  };
  for (const std::string& text : texts) {
    const auto ours = readJsonTree(text);
    const auto theirs = nlohmann::json::parse(text, nullptr, false);
    if (theirs.is_discarded()) {
      EXPECT_FALSE(ours.has_value()) << text;
    } else {
      ASSERT_TRUE(ours.has_value()) << text;
      EXPECT_TRUE(sameTree(*ours, theirs)) << text << " read as " << ours->dump();
    }
  }
}

TEST(ReadJsonTree, RefusesTextNestedPastTheBound) {
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  ASSERT_TRUE(readJsonTree(deepest).has_value());
  EXPECT_EQ(readJsonTree(deepest)->dump(), deepest);
  EXPECT_FALSE(readJsonTree("[" + deepest + "]").has_value());
  EXPECT_FALSE(readJsonTree(std::string(1000000, '[')).has_value());
}

TEST(ReadJsonTree, ReadsALongListOfIds) {
  std::string text = R"({"ids":[)";
  for (int i = 0; i < 10000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "-id\"";
  text += "]}";
  const auto tree = readJsonTree(text);
  ASSERT_TRUE(tree.has_value());
  EXPECT_TRUE(sameTree(*tree, nlohmann::json::parse(text)));
}

}  // namespace
}  // namespace qiro
