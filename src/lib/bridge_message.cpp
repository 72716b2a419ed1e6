#include "lib/bridge_message.h"

#include "otp/user_error.h"

namespace qiro::host {

std::optional<BridgeCall> parseBridgeMessage(std::string_view json_text) {
  nlohmann::json message = nlohmann::json::parse(json_text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return std::nullopt;
    call.args = std::move(*args);
  }
  return call;
}

BridgeOutcome runCommand(const std::function<nlohmann::json()>& body) noexcept {
  try {
    return BridgeOutcome::reply(body());
  } catch (const qiro::UserError& e) {
    try {
      return BridgeOutcome::error(e.what());
    } catch (...) {
      return {false, {}};
    }
  } catch (...) {
    return {false, {}};
  }
}

}  // namespace qiro::host
