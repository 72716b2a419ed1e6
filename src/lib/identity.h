#pragma once
// Who the program says it is: window title, title bar, automation info.
#include <string_view>

#include "base/identity.h"

namespace qiro::host {

inline constexpr std::string_view kDisplayName = "Qiro Auth";
inline constexpr std::string_view kVersion = "0.1.0";
using qiro::kApplicationId;

// The one window the program ever creates.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr int kDefaultWidth = 1100;
inline constexpr int kDefaultHeight = 760;
inline constexpr int kMinWidth = 340;
inline constexpr int kMinHeight = 520;

}  // namespace qiro::host
