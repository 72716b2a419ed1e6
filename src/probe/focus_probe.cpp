#include "probe/focus_probe.h"

#include <cstdio>
#include <string>

namespace qiro::host {

namespace {

constexpr const char* kWorld = "qiro-focus-probe";
constexpr const char* kHandler = "qiroFocusProbe";

// Runs in its own script world: the page cannot see it, and it only listens.
constexpr const char* kPageScript = R"JS((function () {
  if (window.top !== window) return;
  var post = function (text) { window.webkit.messageHandlers.qiroFocusProbe.postMessage(text); };
  var name = function (el) {
    if (!el || el === document.body || el === document.documentElement) return "none";
    return el.getAttribute("aria-label") || el.getAttribute("name") ||
      (el.textContent || "").trim() || el.tagName.toLowerCase();
  };
  addEventListener("focusin", function (e) { post("page " + name(e.target)); }, true);
  addEventListener("focusout", function (e) { if (!e.relatedTarget) post("page none"); }, true);
  addEventListener("focus", function (e) { if (e.target === window) post("document in"); });
  addEventListener("blur", function (e) { if (e.target === window) post("document out"); });
})();)JS";

void write(FILE* out, const char* line) {
  std::fprintf(out, "%s\n", line);
  std::fflush(out);
}

void onMessage(WebKitUserContentManager* /*manager*/, JSCValue* value, FILE* out) {
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  write(out, text);
  g_free(text);
}

void onViewFocus(GObject* view, GParamSpec* /*pspec*/, FILE* out) {
  write(out, gtk_widget_has_focus(GTK_WIDGET(view)) ? "view in" : "view out");
}

}  // namespace

void attachFocusProbe(MainWindow& main, const char* path) {
  FILE* out = std::fopen(path, "a");
  if (out == nullptr) return;
  WebKitUserContentManager* contents = webkit_web_view_get_user_content_manager(main.view);
  webkit_user_content_manager_register_script_message_handler(contents, kHandler, kWorld);
  g_signal_connect(contents, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(onMessage), out);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(contents, script);
  webkit_user_script_unref(script);
  g_signal_connect(main.view, "notify::has-focus", G_CALLBACK(onViewFocus), out);
  onViewFocus(G_OBJECT(main.view), nullptr, out);
}

}  // namespace qiro::host
