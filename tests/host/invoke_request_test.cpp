// The command address as hostile input: who may send a command there, and which addresses
// are read at all.
#include "lib/invoke_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace qiro::host {
namespace {

using invoke_refusals::kNotFound;
using page_refusals::kForbidden;
using page_refusals::kNotPost;

PageRequestFacts granted(std::string_view uri = kInvokeUri) {
  return {.method = "POST",
          .uri = uri,
          .from_main_view = true,
          .window_label = "main",
          .page_uri = "norvo://localhost/index.html",
          .content_length = std::nullopt};
}

TEST(InvokeRequest, TheMainWindowsPageMaySendACommand) {
  EXPECT_EQ(checkInvokeRequest(granted()), std::nullopt);
  auto stated = granted();
  stated.content_length = 30;  // a body over the message limit is the bridge's own refusal
  EXPECT_EQ(checkInvokeRequest(stated), std::nullopt);
  EXPECT_EQ(checkInvokeRequest(granted("NORVO://localhost/invoke")), std::nullopt);
}

struct RefusedCase {
  const char* what;
  PageRequestFacts facts;
  PageRefusal refusal;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class InvokeRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(InvokeRefused, BeforeTheBodyIsRead) {
  EXPECT_EQ(checkInvokeRequest(GetParam().facts), GetParam().refusal) << GetParam().what;
}

RefusedCase with(const char* what, void (*change)(PageRequestFacts&), PageRefusal refusal) {
  PageRequestFacts facts = granted();
  change(facts);
  return {what, facts, refusal};
}

RefusedCase at(const char* uri) { return {uri, granted(uri), kNotFound}; }

INSTANTIATE_TEST_SUITE_P(
    Requests, InvokeRefused,
    ::testing::Values(
        // The caller comes first: nothing else is looked at for a stranger.
        with(
            "another web view", [](PageRequestFacts& f) { f.from_main_view = false; }, kForbidden),
        with(
            "another window", [](PageRequestFacts& f) { f.window_label = "settings"; }, kForbidden),
        with(
            "a page elsewhere", [](PageRequestFacts& f) { f.page_uri = "https://example.com/"; },
            kForbidden),
        with(
            "a blank page", [](PageRequestFacts& f) { f.page_uri = "about:blank"; }, kForbidden),
        with(
            "a stranger at another address",
            [](PageRequestFacts& f) {
              f.from_main_view = false;
              f.uri = "norvo://localhost/x";
            },
            kForbidden),
        with(
            "GET", [](PageRequestFacts& f) { f.method = "GET"; }, kNotPost),
        with(
            "PUT", [](PageRequestFacts& f) { f.method = "PUT"; }, kNotPost),
        with(
            "post in lower case", [](PageRequestFacts& f) { f.method = "post"; }, kNotPost),
        at("norvo://localhost/invoke?cmd=auth_lock"), at("norvo://localhost/invoke?"),
        at("norvo://localhost/invoke#x"), at("norvo://localhost/invoke/"),
        at("norvo://localhost/Invoke"), at("norvo://localhost/invoke2"),
        at("norvo://localhost//invoke"), at("norvo://localhost/%69nvoke"),
        at("norvo://user@localhost/invoke"), at("norvo://localhost:8080/invoke"),
        at("norvo://elsewhere/invoke"), at("https://localhost/invoke"), at("norvo:invoke"), at("")),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return std::to_string(param.index); });

}  // namespace
}  // namespace qiro::host
