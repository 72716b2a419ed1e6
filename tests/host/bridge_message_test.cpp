#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/bridge_message.h"
#include "otp/user_error.h"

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

TEST(RunCommand, TurnsEveryOutcomeIntoAReply) {
  EXPECT_EQ(runCommand([] { return nlohmann::json{{"hasVault", true}}; }).text,
            R"({"hasVault":true})");
  const auto user = runCommand([]() -> nlohmann::json {
    throw qiro::UserError("Another window changed this vault. Lock and unlock to reload it.");
  });
  EXPECT_FALSE(user.ok);
  EXPECT_EQ(user.text, "Another window changed this vault. Lock and unlock to reload it.");
  const auto internal = runCommand([]() -> nlohmann::json { throw std::runtime_error("sqlite: disk I/O"); });
  EXPECT_FALSE(internal.ok);
  EXPECT_EQ(internal.text, "");
  const auto odd = runCommand([]() -> nlohmann::json { throw 42; });
  EXPECT_FALSE(odd.ok);
  EXPECT_EQ(odd.text, "");
  // A reply that cannot be written as JSON fails internally instead of escaping.
  const auto bad = runCommand([] { return nlohmann::json(std::string("\xff\xfe")); });
  EXPECT_FALSE(bad.ok);
}

TEST(RunCommand, RepliesAreDataWithQuotesAndScriptTagsIntact) {
  const auto reply = runCommand([] { return nlohmann::json{{"issuer", "</script><b>\"x\"'"}}; });
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(nlohmann::json::parse(reply.text)["issuer"], "</script><b>\"x\"'");
}

}  // namespace
}  // namespace qiro::host
