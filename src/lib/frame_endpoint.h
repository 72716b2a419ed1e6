#pragma once
// The GTK half of the camera frame command (lib/frame_request.h): reads the request body
// without blocking the main thread, decodes the frame on the QR lane and answers the request.
#include <webkit/webkit.h>

#include "lib/frame_request.h"

namespace qiro::host {

class CommandRunner;

// A request the command address checked (lib/invoke_request.h), for a frame of this size; it
// is answered later, on the main thread.
void serveFrame(WebKitURISchemeRequest* request, const FrameAsk& ask, CommandRunner& runner);

}  // namespace qiro::host
