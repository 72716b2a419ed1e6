// Typed text kept out of the toolkit's hidden editing buffers.
#pragma once

namespace qiro::host {

// Call once after GTK is initialised and before any web view exists.
void refuseHiddenTextBuffers();

}  // namespace qiro::host
