#pragma once
// The page's first frames are painted without the compositor; it is switched on once they
// have shown, and always before the camera opens.
#include <webkit/webkit.h>

namespace qiro::host {

// Paints the view's first frames without the compositor: no GPU shaders (llvmpipe's, where
// there is no GPU) are compiled before the lock screen shows.
void paintFirstFramesPlain(WebKitSettings* settings);

// Called once the page has its answer to `auth_start` (the lock screen then draws ready for
// input): the compositor comes on after the page's next two frames, so its start-up (seconds
// on a loaded machine without a GPU) does not hold that frame back.
void compositeAfterFirstFrames(WebKitWebView* view);

// The compositor on now. WebKit's plain painting draws video on the page's own thread and can
// deadlock when a camera stream stops, and gives WebDriver no paint to take a picture at
// while the page is still.
void compositeNow(WebKitWebView* view);

}  // namespace qiro::host
