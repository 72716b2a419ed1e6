#pragma once
// The running host: the main window, its web view, the asset origin and the close hook.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "lib/compositing.h"

namespace qiro::host {

class Bridge;

// Built before the event loop runs (on its own thread): what the window needs to know.
struct HostContext {
  std::string title_bar_script;  // the host extension "local-only": its one init script
  std::string entry_uri;
  bool automation = false;   // test build, started with --automation
  bool mock_camera = false;  // test build: WebKit's mock capture devices stand in
  Drawing drawing = Drawing::webkit_default;
};

// The last pointer press on the web view: a window move or resize starts from it.
struct PointerPress {
  GdkDevice* device = nullptr;  // owned by the display
  guint button = 0;
  double x = 0;  // surface coordinates
  double y = 0;
  guint32 time = 0;
};

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string label = "main";
  PointerPress press;
  // `drag` waits for the pointer to pass the drag threshold before the window system takes
  // the pointer: a press that is released first stays a click, so double-clicks count.
  bool drag_pending = false;
};

// Hands a pending `drag` to the window system (called when the pointer has moved far enough).
void beginPendingDrag(MainWindow& main);

// Registers the custom scheme `norvo` (secure) on the default web context; it serves the
// embedded table under the content-security policy.
void registerAssetOrigin();

// Creates the main window and everything attached to it. Returns nullptr with `error` set
// when the web view cannot be made.
[[nodiscard]] MainWindow* createMainWindow(GtkApplication* app, const HostContext& context,
                                           std::string& error);

}  // namespace qiro::host
