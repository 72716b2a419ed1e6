#include "lib/bridge_message.h"

#include <gtest/gtest.h>

namespace qiro::host {
namespace {

TEST(BridgeMessage, ReadsCommandAndArguments) {
  auto call = parseBridgeMessage(R"({"cmd":"norvo_window","args":{"action":"state"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->cmd, "norvo_window");
  EXPECT_EQ(call->args, (nlohmann::json{{"action", "state"}}));

  call = parseBridgeMessage(R"({"cmd":"auth_start"})");
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->args.is_object() && call->args.empty());
  call = parseBridgeMessage(R"({"cmd":"auth_start","args":null})");
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->args.is_object());
}

class MalformedMessage : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedMessage, IsRefused) { EXPECT_FALSE(parseBridgeMessage(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Texts, MalformedMessage,
                         ::testing::Values("", "null", "\"norvo_window\"", "[]", "{}",
                                           R"({"cmd":1})", R"({"cmd":null})",
                                           R"({"cmd":"x","args":[]})", R"({"cmd":"x","args":"a"})",
                                           R"({"cmd":"x")", "{\"cmd\":\"\xff\"}"));

TEST(BridgeMessage, RefusesMoreThanTheSizeLimitBeforeReadingIt) {
  const std::string head = R"({"cmd":"auth_qr_image","args":{"data":")";
  const std::string tail = R"("}})";
  std::string text = head + std::string(kMaxMessageBytes - head.size() - tail.size(), 'A') + tail;
  ASSERT_EQ(text.size(), kMaxMessageBytes);
  EXPECT_TRUE(parseBridgeMessage(text));
  text.insert(head.size(), "A");
  EXPECT_FALSE(parseBridgeMessage(text));
}

TEST(WipeTexts, OverwritesEveryTextAtAnyDepth) {
  auto call = parseBridgeMessage(
      R"({"cmd":"auth_dispatch","args":{"action":{"type":"put","entry":{"secret":"JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP","tags":["a long tag that is not inline"]}}}})");
  ASSERT_TRUE(call);
  auto& secret = call->args["action"]["entry"]["secret"].get_ref<std::string&>();
  auto& tag = call->args["action"]["entry"]["tags"][0].get_ref<std::string&>();
  const char* secret_bytes = secret.data();
  const std::size_t secret_room = secret.capacity();
  wipeTexts(call->args);
  EXPECT_EQ(secret, "");
  EXPECT_EQ(tag, "");
  EXPECT_EQ(std::string(secret_bytes, secret_room), std::string(secret_room, '\0'));
  EXPECT_EQ(call->args["action"]["type"], "");

  // The page chooses the depth: no recursion that a deep value could exhaust.
  const std::size_t depth = 200000;
  auto deep = nlohmann::json::parse(std::string(depth, '[') + "\"innermost text\"" +
                                    std::string(depth, ']'));
  wipeTexts(deep);
  const nlohmann::json* inner = &deep;
  while (inner->is_array()) inner = &inner->front();
  EXPECT_EQ(*inner, "");
}

}  // namespace
}  // namespace qiro::host
