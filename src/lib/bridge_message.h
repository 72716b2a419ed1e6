#pragma once
// The display-free half of the bridge: reading a page message and turning every outcome of
// a command into a reply. The GTK half (lib/bridge.h) checks the caller and sends replies.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qiro::host {

struct BridgeCall {
  std::string cmd;
  nlohmann::json args;  // always an object
};

// Reads {cmd: text, args?: object} from the JSON the page posted. None when malformed.
[[nodiscard]] std::optional<BridgeCall> parseBridgeMessage(std::string_view json_text);

// What goes back to the page: a JSON reply, or an error text that rejects the promise.
struct BridgeOutcome {
  bool ok = false;
  std::string text;  // JSON when ok, else the error text

  static BridgeOutcome reply(const nlohmann::json& value) { return {true, value.dump()}; }
  static BridgeOutcome error(std::string message) { return {false, std::move(message)}; }
};

// The one place a command's result becomes a reply: a UserError rejects with exactly its
// message, any other exception with the empty text. Never throws.
[[nodiscard]] BridgeOutcome runCommand(const std::function<nlohmann::json()>& body) noexcept;

}  // namespace qiro::host
