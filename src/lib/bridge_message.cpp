#include "lib/bridge_message.h"

#include "base/json_input.h"
#include "base/secure.h"
#include "base/secure_json.h"

namespace qiro::host {

std::optional<BridgeCall> parseBridgeMessage(std::string_view json_text) {
  if (json_text.size() > kMaxMessageBytes) return std::nullopt;
  std::optional<nlohmann::json> parsed = readJsonTree(json_text);
  if (!parsed) return std::nullopt;
  nlohmann::json message = std::move(*parsed);
  // Whatever is not handed on is wiped here: members besides cmd and args are the page's own.
  const ScopedWipe wipe(message);
  if (!message.is_object()) return std::nullopt;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return std::nullopt;
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace qiro::host
