#include <gtest/gtest.h>

#include <string>

#include "base/json_input.h"
#include "base/secure_json.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using test::messageOf;

constexpr const char* kTooDeep = "Too deep for this test";

std::string nested(std::size_t depth, const std::string& inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
  text += inner.empty() ? "1" : inner;
  for (std::size_t i = depth; i > 0; --i) text += (i - 1) % 2 == 0 ? "]" : "}";
  return text;
}

TEST(ParseBoundedJson, ReadsUpToTheDepthBoundAndRefusesPastIt) {
  const auto deepest = parseBoundedJson(nested(kMaxJsonDepth), kTooDeep);
  EXPECT_EQ(deepest.dump(), nested(kMaxJsonDepth));
  EXPECT_EQ(messageOf([] { (void)parseBoundedJson(nested(kMaxJsonDepth + 1), kTooDeep); }),
            kTooDeep);
  // Refused while reading: the rest of the text is never looked at.
  EXPECT_EQ(messageOf([] { (void)parseBoundedJson(std::string(1000000, '[') + "x", kTooDeep); }),
            kTooDeep);
}

TEST(ParseBoundedJson, OtherFailuresAreDiscardedOrThrownAsTheParserReportsThem) {
  for (const char* text : {"", "[1,", "{\"a\" 1}", "1 2", "1e400"}) {
    EXPECT_TRUE(parseBoundedJson(text, kTooDeep).is_discarded()) << text;
  }
  EXPECT_THROW((void)parseBoundedJson("[1,", kTooDeep, /*exceptions=*/true),
               nlohmann::json::parse_error);
}

TEST(WipingJson, ReadsAndWritesLikeOrdinaryJson) {
  const std::string text =
      R"({"a":[1,2.5,-3,"four",null,true],"b":{"c":"JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"}})";
  const auto wiping = parseBoundedJson<WipingJson>(text, kTooDeep);
  EXPECT_EQ(std::string_view(wiping.dump()), nlohmann::json::parse(text).dump());
  EXPECT_EQ(std::string_view(wiping["b"]["c"].get_ref<const WipingString&>()),
            "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");
  WipingOrderedJson ordered;
  ordered["z"] = 1;
  ordered["a"] = "secret text longer than the inline buffer";
  EXPECT_EQ(std::string_view(ordered.dump()),
            R"({"z":1,"a":"secret text longer than the inline buffer"})");
}

TEST(WipeJson, EmptiesEveryTextOfATree) {
  auto tree = parseBoundedJson(nested(kMaxJsonDepth, R"("a setup secret")"), kTooDeep);
  wipeJson(tree);
  EXPECT_TRUE(tree.is_null());
  nlohmann::ordered_json ordered = {{"passphrase", "correct horse battery staple"}};
  wipeJson(ordered);
  EXPECT_TRUE(ordered.is_null());
}

}  // namespace
}  // namespace qiro
