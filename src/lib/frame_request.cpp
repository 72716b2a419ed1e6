#include "lib/frame_request.h"

#include <nlohmann/json.hpp>

#include "base/secure.h"
#include "base/secure_json.h"
#include "lib/commands/core_time.h"
#include "lib/identity.h"
#include "qr/decode.h"

namespace qiro::host {

namespace {

// 1 to `most`, written as plain digits (no sign, no space, no leading zero).
std::optional<int> dimension(std::string_view text, int most) {
  if (text.empty() || text.size() > 5 || text.front() == '0') return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::variant<FrameAsk, FrameRefusal>> checkFrameQuery(
    std::string_view query, std::optional<std::uint64_t> content_length) {
  using namespace frame_refusals;
  bool named = false;
  std::optional<int> width;
  std::optional<int> height;
  bool strange = false;
  std::string_view rest(query);
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    if (pair.starts_with("cmd=") && pair.substr(4) == kCameraFrameCommand && !named) {
      named = true;
    } else if (pair.starts_with("width=") && !width) {
      width = dimension(pair.substr(6), kMaxFrameWidth);
      strange = strange || !width;
    } else if (pair.starts_with("height=") && !height) {
      height = dimension(pair.substr(7), kMaxFrameHeight);
      strange = strange || !height;
    } else {
      strange = true;
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  if (!named) return std::nullopt;
  if (strange || !width || !height) return kBadSize;
  const FrameAsk ask{*width, *height};
  if (content_length && *content_length != ask.bytes()) {
    return *content_length > ask.bytes() ? kTooLarge : kTooSmall;
  }
  return ask;
}

std::optional<FrameRefusal> checkFrameBody(const FrameAsk& ask, std::size_t read) {
  if (read > ask.bytes()) return frame_refusals::kTooLarge;
  if (read < ask.bytes()) return frame_refusals::kTooSmall;
  return std::nullopt;
}

std::string decodeFrame(std::span<std::uint8_t> grey, const FrameAsk& ask) {
  std::optional<std::string> text;
  {
    const CoreTimer timer("qr_frame");
    text = decodeQrGrey(grey, ask.width, ask.height);
  }
  if (!text) return "null";
  nlohmann::json reply(std::move(*text));
  const WipingString out = dumpWiping(reply);
  wipeString(reply.get_ref<std::string&>());
  return {out.data(), out.size()};
}

}  // namespace qiro::host
