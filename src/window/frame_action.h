#pragma once
// The window frame command `norvo_window`: its action names and argument checking.
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qiro::host {

enum class WindowAction {
  State,
  Minimize,
  ToggleMaximize,
  Close,
  Drag,
  ResizeNorth,
  ResizeSouth,
  ResizeEast,
  ResizeWest,
  ResizeNorthEast,
  ResizeNorthWest,
  ResizeSouthEast,
  ResizeSouthWest,
};

// In the order in which argument errors list them.
inline constexpr std::array<std::string_view, 13> kWindowActionNames{"state",
                                                                     "minimize",
                                                                     "toggle-maximize",
                                                                     "close",
                                                                     "drag",
                                                                     "resize-north",
                                                                     "resize-south",
                                                                     "resize-east",
                                                                     "resize-west",
                                                                     "resize-north-east",
                                                                     "resize-north-west",
                                                                     "resize-south-east",
                                                                     "resize-south-west"};

inline constexpr std::string_view kFrameCommand = "norvo_window";
inline constexpr std::string_view kFrameRefusal =
    "Only the local main window can control its frame";

// Either the action or the argument error to reject the call with.
using ParsedAction = std::variant<WindowAction, std::string>;

// Reads `action` from the command's arguments (a JSON object). Names match whole and by
// case; anything else yields the argument error text.
[[nodiscard]] ParsedAction parseWindowAction(const nlohmann::json& args);

[[nodiscard]] std::string_view windowActionName(WindowAction action);

// True for the eight resize-… actions.
[[nodiscard]] bool isResize(WindowAction action);

// The reply {"maximized":…}, written compactly.
[[nodiscard]] std::string frameStateJson(bool maximized);

}  // namespace qiro::host
