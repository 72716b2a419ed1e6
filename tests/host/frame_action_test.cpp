#include "window/frame_action.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qiro::host {
namespace {

constexpr const char* kList =
    "`state`, `minimize`, `toggle-maximize`, `close`, `drag`, `resize-north`, `resize-south`, "
    "`resize-east`, `resize-west`, `resize-north-east`, `resize-north-west`, `resize-south-east`, "
    "`resize-south-west`";

TEST(WindowActions, EveryNameParsesToItsActionInTableOrder) {
  ASSERT_EQ(kWindowActionNames.size(), 13U);
  for (std::size_t i = 0; i < kWindowActionNames.size(); ++i) {
    const auto parsed = parseWindowAction({{"action", kWindowActionNames[i]}});
    ASSERT_TRUE(std::holds_alternative<WindowAction>(parsed)) << kWindowActionNames[i];
    const WindowAction action = std::get<WindowAction>(parsed);
    EXPECT_EQ(static_cast<std::size_t>(action), i);
    EXPECT_EQ(windowActionName(action), kWindowActionNames[i]);
    EXPECT_EQ(isResize(action), kWindowActionNames[i].starts_with("resize-"));
  }
}

class UnknownAction : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownAction, IsRejectedListingTheAcceptedNames) {
  const auto parsed = parseWindowAction({{"action", GetParam()}});
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  const auto& error = std::get<std::string>(parsed);
  EXPECT_NE(error.find("`action`"), std::string::npos) << error;
  EXPECT_NE(error.find("norvo_window"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(kList)) << error;
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownAction,
                         ::testing::Values("Minimize", "MINIMIZE", "Toggle-Maximize",
                                           "toggle_maximize", "resize_north", "north", "north-east",
                                           "", " state", "state ", "close\n", "maximize", "restore",
                                           "unmaximize"));

TEST(WindowActions, MissingOrNonTextActionIsAnArgumentError) {
  const nlohmann::json cases[] = {nlohmann::json::object(),
                                  {{"Action", "state"}},
                                  {{"action", nullptr}},
                                  {{"action", 1}},
                                  {{"action", true}},
                                  {{"action", nlohmann::json::array({"state"})}},
                                  {{"action", {{"name", "state"}}}},
                                  nlohmann::json::array(),
                                  "state"};
  for (const auto& args : cases) {
    const auto parsed = parseWindowAction(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << args.dump();
    EXPECT_NE(std::get<std::string>(parsed).find("`action`"), std::string::npos) << args.dump();
  }
}

TEST(WindowActions, OtherArgumentsAreIgnored) {
  const auto parsed = parseWindowAction({{"action", "state"}, {"window", "other"}});
  ASSERT_TRUE(std::holds_alternative<WindowAction>(parsed));
  EXPECT_EQ(std::get<WindowAction>(parsed), WindowAction::State);
}

TEST(FrameState, IsCompactJson) {
  EXPECT_EQ(frameStateJson(false), R"({"maximized":false})");
  EXPECT_EQ(frameStateJson(true), R"({"maximized":true})");
}

}  // namespace
}  // namespace qiro::host
