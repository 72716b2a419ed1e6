#include "lib/compositing.h"

namespace qiro::host {

namespace {

// Run in a world of its own: the page's scripts neither see nor can change it.
constexpr const char* kWorld = "qiro-first-frames";
constexpr const char* kTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

void onFramesDrawn(GObject* source, GAsyncResult* result, gpointer /*data*/) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  if (value != nullptr) g_object_unref(value);
  // A page that went away before drawing twice changes nothing: the compositor comes on all
  // the same, as the next page's first frames are not the start's.
  if (error != nullptr) g_error_free(error);
  compositeNow(view);
}

}  // namespace

void paintFirstFramesPlain(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void compositeAfterFirstFrames(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (webkit_settings_get_hardware_acceleration_policy(settings) !=
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
    return;
  }
  webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, kWorld, nullptr,
                                                 nullptr, onFramesDrawn, nullptr);
}

void compositeNow(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (webkit_settings_get_hardware_acceleration_policy(settings) ==
      WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS) {
    return;
  }
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

}  // namespace qiro::host
