#pragma once
// The host's one way to tell the page what it did not ask for: an event on its window.
// Everything else the page learns from the host is the reply to a request of its own.
#include <webkit/webkit.h>

namespace qiro::host {

enum class PageEvent {
  CloseRequest,  // norvo-close-request: the window system asked to close the window
  LockRequest,   // norvo-lock-request: the desktop session locked, or the machine will sleep
};

// Dispatches the event on the window of the page's own document; false (nothing sent) when
// the view shows anything else.
bool tellPage(WebKitWebView* view, PageEvent event);

}  // namespace qiro::host
