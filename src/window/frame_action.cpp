#include "window/frame_action.h"

#include <nlohmann/json.hpp>

namespace qiro::host {

namespace {

std::string argumentError(std::string_view why) {
  return "invalid args `action` for command `" + std::string(kFrameCommand) +
         "`: " + std::string(why);
}

std::string acceptedNames() {
  std::string list;
  for (std::string_view name : kWindowActionNames) {
    if (!list.empty()) list += ", ";
    list += "`";
    list += name;
    list += "`";
  }
  return list;
}

}  // namespace

ParsedAction parseWindowAction(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("action")) {
    return argumentError("command norvo_window missing required key action");
  }
  const nlohmann::json& value = args.at("action");
  if (!value.is_string()) return argumentError("expected a text");
  const auto& name = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kWindowActionNames.size(); ++i) {
    if (kWindowActionNames[i] == name) return static_cast<WindowAction>(i);
  }
  return argumentError("unknown variant `" + name + "`, expected one of " + acceptedNames());
}

std::string_view windowActionName(WindowAction action) {
  return kWindowActionNames.at(static_cast<std::size_t>(action));
}

bool isResize(WindowAction action) {
  return action >= WindowAction::ResizeNorth && action <= WindowAction::ResizeSouthWest;
}

std::string frameStateJson(bool maximized) {
  return maximized ? R"({"maximized":true})" : R"({"maximized":false})";
}

}  // namespace qiro::host
