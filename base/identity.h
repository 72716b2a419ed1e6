#pragma once
// Names that tie stored data to this program. Changing any of them orphans existing vaults.
#include <string_view>

namespace qiro {

// Written into every envelope, bound into its associated data, part of the store's name.
inline constexpr std::string_view kAppId = "auth";

// Reverse-domain id of the desktop program: the folder under the user data dir that holds
// the store, the GTK application id and window class, and the name of the installed launcher
// entry, metadata and icons (the build reads it from here).
inline constexpr std::string_view kApplicationId = "app.qiroauth.QiroAuth";

// The id of the first builds; its folders are moved to kApplicationId's on start.
inline constexpr std::string_view kFormerApplicationId = "app.qiroauth.desktop";

// "norvo-" + kAppId + "-v1" + ".sqlite3"
inline constexpr std::string_view kStoreFileName = "norvo-auth-v1.sqlite3";

}  // namespace qiro
