#pragma once
// Names that tie stored data to this program. Changing any of them orphans existing vaults.
#include <string_view>

namespace qiro {

// Written into every envelope, bound into its associated data, part of the store's name.
inline constexpr std::string_view kAppId = "auth";

// Reverse-domain id of the desktop program: the folder under the user data dir that holds
// the store, and the GTK application id.
inline constexpr std::string_view kApplicationId = "app.qiroauth.desktop";

// "norvo-" + kAppId + "-v1" + ".sqlite3"
inline constexpr std::string_view kStoreFileName = "norvo-auth-v1.sqlite3";

}  // namespace qiro
