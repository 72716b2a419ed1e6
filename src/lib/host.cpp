#include "lib/host.h"

#include <libsoup/soup.h>

#include <string>

#include "base/private_folder.h"
#include "lib/assets.h"
#include "lib/bridge.h"
#include "lib/compositing.h"
#include "lib/csp.h"
#include "lib/frame_request.h"
#include "lib/identity.h"
#include "lib/invoke_request.h"
#include "lib/origin.h"
#include "lib/page_event.h"
#include "lib/page_guard.h"
#include "lib/system_lock.h"
#include "vault/store.h"

namespace qiro::host {

namespace {

// GTK keeps its client-side frame (and with it the drop shadow a compositor can draw) while
// the title bar is hidden; without a compositor the frame must not paint a border instead.
constexpr const char* kWindowCss =
    "window.qiro-main.solid-csd { margin: 0; padding: 0; border: none; border-radius: 0;"
    " box-shadow: none; }"
    "window.qiro-main.csd { border-radius: 0; }"
    // Until the web view's first frame the window shows its own background: the lock
    // screen's, not the toolkit's grey.
    "window.qiro-main { background-color: #ffffff; }";

struct Attached {
  MainWindow* main;
  Bridge* bridge;
  SystemLockWatch* lock_watch = nullptr;
};

gboolean onCloseRequest(GtkWindow* /*window*/, Attached* attached) {
  // Refused while our page runs: it decides, then closes through norvo_window `close`.
  MainWindow* main = attached->main;
  if (main->view == nullptr) return TRUE;
  // Any other page has no close handshake and no title bar: without this the window could
  // not be closed at all.
  return tellPage(main->view, PageEvent::CloseRequest) ? TRUE : FALSE;
}

void onDestroy(GtkWidget* /*window*/, Attached* attached) {
  attached->main->window = nullptr;
  attached->main->view = nullptr;
  delete attached->bridge;  // waits for a running vault job, then wipes the session
  attached->bridge = nullptr;
  delete attached->lock_watch;
  attached->lock_watch = nullptr;
}

int dragThreshold() {
  int threshold = 8;
  g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);
  return threshold;
}

gboolean onPointerEvent(GtkEventControllerLegacy* /*controller*/, GdkEvent* event,
                        MainWindow* main) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS: {
      PointerPress press;
      press.device = gdk_event_get_device(event);
      press.button = gdk_button_event_get_button(event);
      gdk_event_get_position(event, &press.x, &press.y);
      press.time = gdk_event_get_time(event);
      main->press = press;
      main->drag_pending = false;
      break;
    }
    case GDK_BUTTON_RELEASE:
      main->drag_pending = false;
      break;
    case GDK_MOTION_NOTIFY:
      if (main->drag_pending) {
        double x = 0;
        double y = 0;
        gdk_event_get_position(event, &x, &y);
        const double dx = x - main->press.x;
        const double dy = y - main->press.y;
        const double threshold = dragThreshold();
        if (dx * dx + dy * dy >= threshold * threshold) {
          main->press.time = gdk_event_get_time(event);
          beginPendingDrag(*main);
        }
      }
      break;
    default:
      break;
  }
  return FALSE;  // the page gets every event as usual
}

gboolean onScroll(GtkEventControllerScroll* controller, double /*dx*/, double /*dy*/,
                  gpointer /*data*/) {
  // Page zoom by Ctrl + wheel is off.
  const GdkModifierType mods =
      gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  return (mods & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                             MainWindow* main) {
  bool allow = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    // The camera, never the microphone, and only for our own page in the main window.
    allow = webkit_user_media_permission_is_for_video_device(media) != FALSE &&
            webkit_user_media_permission_is_for_audio_device(media) == FALSE &&
            main->label == kMainWindowLabel && uri != nullptr && isAssetOrigin(uri);
  }
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void onLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, Attached* attached) {
  // A reload or navigation ends the page that unlocked: its key goes with it.
  if (event == WEBKIT_LOAD_STARTED && attached->bridge != nullptr) {
    attached->bridge->pageDiscarded();
  }
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            Attached* attached) {
  if (attached->bridge != nullptr) attached->bridge->pageDiscarded();
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

void installCss() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kWindowCss, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                             GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void applyDrawing(WebKitSettings* settings, Drawing drawing) {
  switch (drawing) {
    case Drawing::plain:
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
    case Drawing::composited:
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      break;
    case Drawing::webkit_default:
      break;
  }
}

WebKitNetworkSession* networkSession(bool automation) {
  if (automation) {
    return WEBKIT_NETWORK_SESSION(g_object_ref(
        webkit_web_context_get_network_session_for_automation(webkit_web_context_get_default())));
  }
  const std::string id(kApplicationId);
  gchar* data = g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr);
  WebKitNetworkSession* session = webkit_network_session_new(data, cache);
  g_free(data);
  g_free(cache);
  return session;
}

}  // namespace

MainWindow* createMainWindow(GtkApplication* app, const HostContext& context, std::string& error) {
  installCss();
  auto* main = new MainWindow();
  main->label = std::string(kMainWindowLabel);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  applyDrawing(settings, context.drawing);
  if (context.mock_camera) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

  WebKitUserContentManager* contents = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(context.title_bar_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contents, script);
  webkit_user_script_unref(script);

  // WebKit makes its profile folder inside the vault's folder with the default rights.
  (void)qiro::makePrivateFolder(qiro::VaultStore::pathFor(g_get_user_data_dir()).parent_path(),
                                qiro::ExistingFolder::tighten);
  WebKitNetworkSession* session = networkSession(context.automation);
  GObject* object = G_OBJECT(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(), "network-session",
      session, "user-content-manager", contents, "settings", settings,
      "is-controlled-by-automation", context.automation ? TRUE : FALSE, nullptr));
  g_object_unref(session);
  g_object_unref(settings);
  if (object == nullptr || !WEBKIT_IS_WEB_VIEW(object)) {
    error = "the web view could not be created";
    g_object_unref(contents);
    delete main;
    return nullptr;
  }
  main->view = WEBKIT_WEB_VIEW(object);
  const GdkRGBA lockBackground{1.0F, 1.0F, 1.0F, 1.0F};
  webkit_web_view_set_background_color(main->view, &lockBackground);
  guardPage(main->view);

  GtkWidget* window = gtk_application_window_new(app);
  main->window = GTK_WINDOW(window);
  gtk_widget_add_css_class(window, "qiro-main");
  const std::string title(kDisplayName);
  gtk_window_set_title(main->window, title.c_str());
  gtk_window_set_default_size(main->window, kDefaultWidth, kDefaultHeight);
  gtk_window_set_resizable(main->window, TRUE);
  // No native title bar: an empty, hidden one keeps the client-side frame (shadow, edges).
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_visible(titlebar, FALSE);
  gtk_window_set_titlebar(main->window, titlebar);

  GtkWidget* view = GTK_WIDGET(main->view);
  gtk_widget_set_size_request(view, kMinWidth, kMinHeight);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_window_set_child(main->window, view);

  auto* attached = new Attached{main, new Bridge(*main)};
  // The page locks as for a hidden window.
  attached->lock_watch =
      new SystemLockWatch([main] { (void)tellPage(main->view, PageEvent::LockRequest); });
  g_object_unref(contents);

  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(onPointerEvent), main);
  gtk_widget_add_controller(view, legacy);

  GtkEventController* scroll =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll", G_CALLBACK(onScroll), nullptr);
  gtk_widget_add_controller(view, scroll);

  g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), attached);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), attached);
  g_signal_connect(main->view, "permission-request", G_CALLBACK(onPermissionRequest), main);
  g_signal_connect(main->view, "load-changed", G_CALLBACK(onLoadChanged), attached);
  g_signal_connect(main->view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                   attached);

  webkit_web_view_load_uri(main->view, context.entry_uri.c_str());
  gtk_window_present(main->window);
  gtk_widget_grab_focus(view);
  return main;
}

namespace {

// The asset origin: norvo://localhost/<path> from the embedded table, under the policy.
void serveAsset(WebKitURISchemeRequest* request, gpointer /*data*/) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && path == kFramePath) {
    Bridge::serveFrameRequest(request);
    return;
  }
  if (path != nullptr && path == kInvokePath) {
    Bridge::serveInvokeRequest(request);
    return;
  }
  const Asset* asset = nullptr;
  if (uri != nullptr && path != nullptr && isAssetOrigin(uri) &&
      g_str_has_prefix(uri, "norvo://")) {
    asset = findAsset(path);
  }
  if (asset == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string body;
  try {
    body = decompressAsset(*asset);
  } catch (const std::exception& e) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(body.size());
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  const std::string mime(mimeTypeFor(asset->path));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string csp(kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void registerAssetOrigin() {
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serveAsset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace qiro::host
