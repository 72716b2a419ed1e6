#include "window/frame_command.h"

#include <utility>

namespace qiro::host {

namespace {

// How long toggle-maximize waits for the window manager to confirm before it reads anyway.
constexpr guint kMaximizeWaitMs = 1000;

GdkSurfaceEdge edgeFor(WindowAction action) {
  switch (action) {
    case WindowAction::ResizeNorth:
      return GDK_SURFACE_EDGE_NORTH;
    case WindowAction::ResizeSouth:
      return GDK_SURFACE_EDGE_SOUTH;
    case WindowAction::ResizeEast:
      return GDK_SURFACE_EDGE_EAST;
    case WindowAction::ResizeWest:
      return GDK_SURFACE_EDGE_WEST;
    case WindowAction::ResizeNorthEast:
      return GDK_SURFACE_EDGE_NORTH_EAST;
    case WindowAction::ResizeNorthWest:
      return GDK_SURFACE_EDGE_NORTH_WEST;
    case WindowAction::ResizeSouthEast:
      return GDK_SURFACE_EDGE_SOUTH_EAST;
    default:
      return GDK_SURFACE_EDGE_SOUTH_WEST;
  }
}

// The press that starts the gesture: the one recorded on the web view, or, when input came
// from elsewhere (synthesised by automation), the pointer where it is now.
PointerPress gesturePress(MainWindow& main, GdkSurface* surface) {
  PointerPress press = main.press;
  if (press.device == nullptr) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    press.device = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    press.button = GDK_BUTTON_PRIMARY;
    press.time = GDK_CURRENT_TIME;
    if (press.device != nullptr) {
      gdk_surface_get_device_position(surface, press.device, &press.x, &press.y, nullptr);
    }
  }
  return press;
}

struct MaximizeWait {
  GtkWindow* window;
  std::function<void(const FrameResult&)> done;
  gulong handler = 0;
  guint timeout = 0;
};

void finishMaximizeWait(MaximizeWait* wait) {
  if (wait->handler != 0) g_signal_handler_disconnect(wait->window, wait->handler);
  if (wait->timeout != 0) g_source_remove(wait->timeout);
  FrameResult result;
  result.maximized = gtk_window_is_maximized(wait->window) != FALSE;
  auto done = std::move(wait->done);
  g_object_unref(wait->window);
  delete wait;
  done(result);
}

}  // namespace

void performFrameAction(MainWindow& main, WindowAction action,
                        const std::function<void(const FrameResult&)>& done) {
  GtkWindow* window = main.window;
  auto state = [window] {
    FrameResult result;
    result.maximized = gtk_window_is_maximized(window) != FALSE;
    return result;
  };

  switch (action) {
    case WindowAction::State:
      done(state());
      return;
    case WindowAction::Minimize:
      gtk_window_minimize(window);
      done(state());
      return;
    case WindowAction::ToggleMaximize: {
      const bool target = gtk_window_is_maximized(window) == FALSE;
      if (target) {
        gtk_window_maximize(window);
      } else {
        gtk_window_unmaximize(window);
      }
      if ((gtk_window_is_maximized(window) != FALSE) == target) {
        done(state());
        return;
      }
      // The window manager applies it later; the reply tells the state it reached.
      auto* wait = new MaximizeWait{GTK_WINDOW(g_object_ref(window)), done};
      wait->handler = g_signal_connect_swapped(
          window, "notify::maximized", G_CALLBACK(+[](MaximizeWait* w) {
            w->handler = 0;  // disconnected below by id; avoid a second disconnect
            g_signal_handlers_disconnect_by_data(w->window, w);
            finishMaximizeWait(w);
          }),
          wait);
      wait->timeout = g_timeout_add(
          kMaximizeWaitMs,
          +[](gpointer data) -> gboolean {
            auto* w = static_cast<MaximizeWait*>(data);
            w->timeout = 0;
            finishMaximizeWait(w);
            return G_SOURCE_REMOVE;
          },
          wait);
      return;
    }
    case WindowAction::Close: {
      const FrameResult result = state();
      done(result);
      // Destroying does not raise close-request: the page is not asked again.
      gtk_window_destroy(window);
      return;
    }
    default:
      break;
  }

  // drag and resize-…: hand the gesture to the window system.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) {
    done(FrameResult{false, false, "The window is not shown"});
    return;
  }
  if (action == WindowAction::Drag && main.press.device != nullptr) {
    // Handed over once the pointer moves (beginPendingDrag); a release before that keeps
    // the press a click.
    main.drag_pending = true;
    done(state());
    return;
  }
  const PointerPress press = gesturePress(main, surface);
  if (press.device == nullptr) {
    done(FrameResult{false, false, "No pointer device to move or resize the window with"});
    return;
  }
  if (action == WindowAction::Drag) {
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), press.device, static_cast<int>(press.button),
                            press.x, press.y, press.time);
  } else {
    gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), edgeFor(action), press.device,
                              static_cast<int>(press.button), press.x, press.y, press.time);
  }
  done(state());
}

void beginPendingDrag(MainWindow& main) {
  main.drag_pending = false;
  if (main.window == nullptr) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(main.window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || main.press.device == nullptr) return;
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), main.press.device,
                          static_cast<int>(main.press.button), main.press.x, main.press.y,
                          main.press.time);
}

}  // namespace qiro::host
