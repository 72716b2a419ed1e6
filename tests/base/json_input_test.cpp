#include "base/json_input.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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
  // With the place where the reading stopped, counted from 1.
  const struct {
    const char* text;
    std::size_t byte;
  } positions[] = {{"[1,", 4}, {"[", 2}, {"[1,x]", 4}, {"{\"a\" 1}", 6}};
  for (const auto& c : positions) {
    try {
      (void)parseBoundedJson(c.text, kTooDeep, /*exceptions=*/true);
      ADD_FAILURE() << c.text;
    } catch (const JsonTextError& e) {
      EXPECT_EQ(e.byte, c.byte) << c.text;
    }
  }
}

TEST(WipingOrderedJson, ReadsAndWritesLikeOrdinaryJson) {
  const std::string text =
      R"({"a":[1,2.5,-3,"four",null,true],"b":{"c":"JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"}})";
  const auto wiping = parseBoundedJson<WipingOrderedJson>(text, kTooDeep);
  EXPECT_EQ(std::string_view(wiping.dump()), nlohmann::json::parse(text).dump());
  EXPECT_EQ(std::string_view(wiping["b"]["c"].get_ref<const WipingString&>()),
            "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");
  WipingOrderedJson ordered;
  ordered["z"] = 1;
  ordered["a"] = "secret text longer than the inline buffer";
  EXPECT_EQ(std::string_view(ordered.dump()),
            R"({"z":1,"a":"secret text longer than the inline buffer"})");
  // Written in wiping memory, the same text, for either kind of tree.
  const auto plain = nlohmann::json::parse(text);
  EXPECT_EQ(std::string_view(dumpWiping(plain)), plain.dump());
  EXPECT_EQ(std::string_view(dumpWiping(wiping)), plain.dump());
  EXPECT_THROW((void)dumpWiping(nlohmann::json("\xff not UTF-8")), std::invalid_argument);
  // Every kind of value and every escape, as nlohmann writes them.
  const nlohmann::json kinds = {
      {"escapes", "\"\\/\b\f\n\r\t\x01\x1f\x7f caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"numbers",
       {0, -1, 18446744073709551615ULL, -9223372036854775807LL - 1, 0.1, 1.0, -0.0, 1e21, 1e-7,
        123456.789, 5e-324, 1.7976931348623157e308}},
      {"others", {nullptr, true, false, nlohmann::json::object(), nlohmann::json::array()}},
      {"\n key", {{"b", 1}, {"a", {{"c", "d"}}}}}};
  EXPECT_EQ(std::string_view(dumpWiping(kinds)), kinds.dump());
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
