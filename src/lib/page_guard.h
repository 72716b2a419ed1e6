#pragma once
// Keeps the web view on the program's own page: no navigation elsewhere (a dropped link or
// file, a script setting `location`), in the top frame or any other, and no new window.
#include <webkit/webkit.h>

namespace qiro::host {

// Installs the navigation policy on `view`.
void guardPage(WebKitWebView* view);

}  // namespace qiro::host
