#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/json_input.h"
#include "base/json_sax.h"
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
  // Written in wiping memory, the same text, for either kind of tree.
  const auto plain = nlohmann::json::parse(text);
  EXPECT_EQ(std::string_view(dumpWiping(plain)), plain.dump());
  EXPECT_EQ(std::string_view(dumpWiping(wiping)), plain.dump());
  EXPECT_THROW((void)dumpWiping(nlohmann::json("\xff not UTF-8")), nlohmann::json::type_error);
}

TEST(WipeJson, EmptiesEveryTextOfATree) {
  auto tree = parseBoundedJson(nested(kMaxJsonDepth, R"("a setup secret")"), kTooDeep);
  wipeJson(tree);
  EXPECT_TRUE(tree.is_null());
  nlohmann::ordered_json ordered = {{"passphrase", "correct horse battery staple"}};
  wipeJson(ordered);
  EXPECT_TRUE(ordered.is_null());
}

TEST(ReadListItems, HandsOverTheItemsOfOneListOneAtATime) {
  const std::string text = R"({"a":[[1],[2,[3]]],"b":[{"x":[4]},5,[],"six",null],"c":[7]})";
  struct Case {
    std::size_t ordinal;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {0, {"[1]", R"([2,[3]])"}},
      {1, {"1"}},
      {3, {"3"}},
      {4, {R"({"x":[4]})", "5", "[]", R"("six")", "null"}},
      {7, {"7"}},  // the lists inside the items before it are counted too
  };
  for (const Case& c : cases) {
    std::vector<std::string> items;
    readListItems<WipingJson>(text, c.ordinal, [&](const WipingJson& item) {
      items.emplace_back(std::string_view(item.dump()));
    });
    EXPECT_EQ(items, c.items) << c.ordinal;
  }
  std::vector<std::string> root;
  readListItems<nlohmann::json>("[{}, [[]]]", 0,
                                [&](const nlohmann::json& item) { root.push_back(item.dump()); });
  EXPECT_EQ(root, (std::vector<std::string>{"{}", "[[]]"}));
}

TEST(ReadListItems, StopsWhereTheReaderThrows) {
  std::size_t read = 0;
  EXPECT_EQ(messageOf([&] {
              readListItems<WipingJson>(R"([1,2,3,4])", 0, [&](const WipingJson& item) {
                ++read;
                if (item == 2) throw UserError("two");
              });
            }),
            "two");
  EXPECT_EQ(read, 2U);
  EXPECT_THROW(readListItems<WipingJson>(R"({"a":1})", 0, [](const WipingJson&) {}),
               std::logic_error);
}

}  // namespace
}  // namespace qiro
