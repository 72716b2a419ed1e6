#pragma once
// The display-free half of the bridge: reading a page message and turning every outcome of
// a command into a reply. The GTK half (lib/bridge.h) checks the caller and sends replies.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/secure_json.h"

namespace qiro::host {

// A page message larger than this is refused before it is read: room for the largest image
// the page may hand over (15 MB, as base64) and its JSON, with margin.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{24} * 1024 * 1024;
inline constexpr std::string_view kMessageTooLarge = "Request too large (limit 24 MiB)";
// Request bodies read and not yet answered, together: what waits for the lanes is bounded.
// A request that would pass it is refused with kMessageTooLarge before its body is read.
inline constexpr std::size_t kMaxBytesInFlight = 2 * kMaxMessageBytes;

struct BridgeCall {
  std::string cmd;
  nlohmann::json args;  // always an object

  BridgeCall(std::string command, nlohmann::json arguments)
      : cmd(std::move(command)), args(std::move(arguments)) {}
  BridgeCall(BridgeCall&&) noexcept = default;
  BridgeCall& operator=(BridgeCall&&) noexcept = default;
  BridgeCall(const BridgeCall&) = delete;
  BridgeCall& operator=(const BridgeCall&) = delete;
  // Arguments may carry a passphrase or a setup secret; a handler that keeps them wipes its own.
  ~BridgeCall() { wipeJson(args); }
};

// Reads {cmd: text, args?: object} from the JSON the page posted. None when malformed or
// larger than kMaxMessageBytes.
[[nodiscard]] std::optional<BridgeCall> parseBridgeMessage(std::string_view json_text);

// What goes back to the page: a JSON reply, or an error text that rejects the promise.
struct BridgeOutcome {
  bool ok = false;
  std::string text;  // JSON when ok, else the error text

  static BridgeOutcome reply(const nlohmann::json& value) { return {true, value.dump()}; }
  static BridgeOutcome error(std::string message) { return {false, std::move(message)}; }
};

}  // namespace qiro::host
