#include "lib/picture_sources.h"

#include <gdk/x11/gdkx.h>

#include <chrono>
#include <stdexcept>
#include <utility>

#include "base/user_error.h"
#include "lib/picture_file.h"
#include "lib/screen_portal.h"
#include "lib/test_hooks.h"
#include "lib/x11_screen.h"
#include "qr/decode.h"
#include "qr/screen_image.h"

namespace qiro::host {

namespace {

PictureOutcome ready(std::function<void(Picture&)> load) {
  auto picture = std::make_shared<Picture>();
  picture->load = std::move(load);
  return {PictureOutcome::Kind::Ready, std::move(picture), {}};
}

bool onX11(GtkWindow* window) {
  return window != nullptr && GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

// The portal's name for the window, so that its dialog sits over ours.
std::string portalParent(GtkWindow* window) {
  if (!onX11(window)) return {};
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return {};
  char id[32];
  g_snprintf(id, sizeof id, "x11:%lx",
             static_cast<unsigned long>(gdk_x11_surface_get_xid(surface)));
  return id;
}

}  // namespace

void fetchScreen(GtkWindow* window, PictureDone done) {
  // Only an X11 session's root window shows the desktop; under Wayland a DISPLAY leads to
  // Xwayland, whose root shows none of the other programs' windows.
  std::string display;
  const TestHooks* hooks = testHooks();
  const bool without = hooks != nullptr && hooks->captureWithoutDisplay;
  const char* named = without ? nullptr : g_getenv("DISPLAY");
  if (onX11(window) && named != nullptr) display = named;
  const auto asked = std::chrono::system_clock::now();
  askPortalScreenshot(
      portalParent(window), [done = std::move(done), display, asked](ScreenshotAnswer answer) {
        switch (answer.answer) {
          case PortalAnswer::Picture:
            done(ready([path = std::move(answer.path), asked](Picture& p) {
              try {
                p.file = takePictureFile(path, asked);
              } catch (const std::runtime_error&) {
                throw UserError(qr_messages::kUnreadable);
              }
            }));
            return;
          case PortalAnswer::Cancelled:
            done({});
            return;
          case PortalAnswer::Failed:
            break;
        }
        if (display.empty()) {
          done({PictureOutcome::Kind::Failed, nullptr, qr_messages::kNoScreenCapture});
          return;
        }
        done(ready([display](Picture& p) { readRootWindow(display, p); }));
      });
}

}  // namespace qiro::host
