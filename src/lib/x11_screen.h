#pragma once
// The screen of an X11 session read by the host itself, where no desktop portal answers: the
// root window, over a connection of its own (XCB: its errors come back with each reply
// instead of through a handler shared with GDK), so that it runs off the main thread.
#include <string>

#include "lib/commands/table.h"

namespace qiro::host {

// Fills `picture` with the root window's pixels. Fails with the UserError "Screen capture is
// not available on this desktop." when the display cannot be reached or read.
void readRootWindow(const std::string& display, Picture& picture);

}  // namespace qiro::host
