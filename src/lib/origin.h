#pragma once
// The asset origin and the access rule that guards every bridge command.
#include <string_view>

namespace qiro::host {

inline constexpr std::string_view kAssetScheme = "norvo";
inline constexpr std::string_view kAssetHost = "localhost";           // norvo://localhost
inline constexpr std::string_view kAssetWebHost = "norvo.localhost";  // http(s)://norvo.localhost
inline constexpr std::string_view kEntryPath = "/index.html";
inline constexpr std::string_view kEntryUri = "norvo://localhost/index.html";

// True when the address parses and its scheme and host are exactly one of the two forms of
// the asset origin. Port, path, query and fragment are not examined.
[[nodiscard]] bool isAssetOrigin(std::string_view uri);

// True for a page the web view may show: the origin this program serves itself,
// norvo://localhost. The web form of the origin is admitted by the access rule but served by
// nobody here (a navigation there would reach whatever listens on the loopback), and every
// other address, blank and srcdoc frames included, shows content that is not ours.
[[nodiscard]] bool isServedPage(std::string_view uri);

// True for the page's own document, kEntryUri (a fragment aside): the one address the top
// frame may show. Any other served address (the command address, camera frames, an asset)
// shown there would be a page without the close handshake.
[[nodiscard]] bool isPageDocument(std::string_view uri);

// The single rule "local-window-frame": grants a command of the table only to the window
// `main` showing a page of the asset origin.
[[nodiscard]] bool isGranted(std::string_view window_label, std::string_view page_uri,
                             std::string_view command);

}  // namespace qiro::host
