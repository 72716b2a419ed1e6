#include "lib/bridge_message.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

// While `watched` is set, every block given back is searched for it: a wipe must leave no
// copy in freed memory. Blocks come from malloc, so their usable size is known.
namespace {
std::string_view watched;
bool watchedFreed = false;

void release(void* p) noexcept {
  if (p != nullptr && !watched.empty()) {
    const auto* bytes = static_cast<const char*>(p);
    const std::string_view block(bytes, malloc_usable_size(p));
    if (block.find(watched) != std::string_view::npos) watchedFreed = true;
  }
  std::free(p);  // NOLINT(cppcoreguidelines-no-malloc): the replaced allocation functions
}
}  // namespace

void* operator new(std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the replaced allocation functions
  if (void* p = std::malloc(std::max<std::size_t>(size, 1))) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace qiro::host {
namespace {

// True when wiping `value` left `text` in a block given back.
bool leavesInFreedMemory(nlohmann::json& value, std::string_view text) {
  watched = text;
  watchedFreed = false;
  wipeJson(value);
  watched = {};
  return watchedFreed;
}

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

TEST(WipeJson, LeavesNoTextOfAMessageAtAnyDepth) {
  const std::string message =
      R"({"cmd":"auth_dispatch","args":{"action":{"type":"put","entry":{"secret":"JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP","tags":["a long tag that is not inline"],"an inline name":1}}}})";
  for (const std::string_view text :
       {"JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP", "a long tag that is not inline", "an inline name"}) {
    // The search finds a text left behind: what the plain destructor gives back holds it.
    watched = text;
    watchedFreed = false;
    auto plain = nlohmann::json::parse(message);
    plain = nullptr;
    watched = {};
    EXPECT_TRUE(watchedFreed) << text;

    auto call = parseBridgeMessage(message);
    ASSERT_TRUE(call);
    EXPECT_FALSE(leavesInFreedMemory(call->args, text)) << text;
    EXPECT_TRUE(call->args.is_null());
  }

  // The page chooses the depth: no recursion that a deep value could exhaust.
  const std::size_t depth = 200000;
  auto deep = nlohmann::json::parse(std::string(depth, '[') + "\"innermost secret text\"" +
                                    std::string(depth, ']'));
  EXPECT_FALSE(leavesInFreedMemory(deep, "innermost secret text"));
  EXPECT_TRUE(deep.is_null());
}

}  // namespace
}  // namespace qiro::host
