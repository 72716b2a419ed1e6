#pragma once
// The desktop portal's screenshot over the session bus (GDBus): interactive, so that the user
// picks what to capture and the desktop shows its own consent.
#include <functional>
#include <string>

#include "lib/portal_request.h"

namespace qiro::host {

// `parentWindow` is the portal's window identifier ("x11:<id>", or empty). `done` runs once,
// on the main thread, with the portal's answer: Failed too when no portal answers at all (no
// session bus, no portal service, an error on the way).
void askPortalScreenshot(const std::string& parentWindow,
                         std::function<void(ScreenshotAnswer)> done);

}  // namespace qiro::host
