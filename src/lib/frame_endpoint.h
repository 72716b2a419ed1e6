#pragma once
// The GTK half of the frame address (lib/frame_request.h): reads the request body without
// blocking the main thread, decodes the frame on the QR lane and answers the request.
#include <webkit/webkit.h>

#include "lib/host.h"

namespace qiro::host {

class CommandRunner;

// `main` and `runner` belong to the window whose web view made the request; both nullptr when
// no window's did. The request is answered later, on the main thread.
void serveFrame(WebKitURISchemeRequest* request, const MainWindow* main, CommandRunner* runner);

}  // namespace qiro::host
