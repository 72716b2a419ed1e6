#pragma once
// Test build only: writes where keyboard focus is, as it changes, to a file the end-to-end
// tests read. It watches and never moves focus itself.
#include "lib/host.h"

namespace qiro::host {

// Lines: "view in|out" (the web view's GTK focus), "page <name>" (the focused element: its
// label, name or text; "none" when focus left the page's elements), "document in|out".
void attachFocusProbe(MainWindow& main, const char* path);

}  // namespace qiro::host
