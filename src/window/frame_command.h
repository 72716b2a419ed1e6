#pragma once
// Carries out `norvo_window` actions on the GTK window.
#include <functional>
#include <string>

#include "lib/host.h"
#include "window/frame_action.h"

namespace qiro::host {

// Either the maximised state after the action, or the window system's failure text.
struct FrameResult {
  bool ok = true;
  bool maximized = false;
  std::string error;
};

// Performs `action` on the window and calls `done` with the result (at once, or, for
// toggle-maximize, once the window system has applied the change or given up on it).
// `close` calls `done` first and then destroys the window.
void performFrameAction(MainWindow& main, WindowAction action,
                        const std::function<void(const FrameResult&)>& done);

}  // namespace qiro::host
