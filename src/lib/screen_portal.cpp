#include "lib/screen_portal.h"

#include <gio/gio.h>

#include <utility>

namespace qiro::host {

namespace {

// One request in flight. The answer can come before the method's reply: the call is freed
// once both are in (or the method failed).
struct PortalCall {
  std::string parent;
  std::function<void(ScreenshotAnswer)> done;
  GDBusConnection* bus = nullptr;
  std::string path;
  guint subscription = 0;
  guint watch = 0;       // the portal's name, while the user answers
  bool replied = false;  // the method's reply (or failure) is in

  ~PortalCall() {
    if (watch != 0) g_bus_unwatch_name(watch);
    if (bus != nullptr) {
      if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus, subscription);
      g_object_unref(bus);
    }
  }

  // The answer, given once; then the call goes when nothing more can arrive for it.
  static void finish(PortalCall* self, ScreenshotAnswer answer) {
    auto done = std::exchange(self->done, nullptr);
    if (self->subscription != 0) {
      g_dbus_connection_signal_unsubscribe(self->bus, self->subscription);
      self->subscription = 0;
    }
    if (self->watch != 0) {
      g_bus_unwatch_name(self->watch);
      self->watch = 0;
    }
    if (self->replied || self->bus == nullptr) delete self;
    if (done) done(std::move(answer));
  }

  // Only the portal itself may answer: the bus delivers the signal from the owner of its
  // name alone.
  void subscribe(const std::string& at) {
    if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus, subscription);
    path = at;
    const std::string name(kPortalName), request(kRequestInterface);
    subscription = g_dbus_connection_signal_subscribe(
        bus, name.c_str(), request.c_str(), "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &PortalCall::onResponse, this, nullptr);
  }

  static void onBus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PortalCall*>(data);
    GError* error = nullptr;
    self->bus = g_bus_get_finish(result, &error);
    if (self->bus == nullptr) {
      g_error_free(error);
      finish(self, {});
      return;
    }
    const std::string token = portalToken();
    const gchar* unique = g_dbus_connection_get_unique_name(self->bus);
    if (unique == nullptr) {
      self->replied = true;
      finish(self, {});
      return;
    }
    // Subscribed before asking, so that an answer sent at once is not missed.
    self->subscribe(portalRequestPath(unique, token));

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(TRUE));
    const std::string name(kPortalName), path(kPortalPath), iface(kScreenshotInterface);
    g_dbus_connection_call(self->bus, name.c_str(), path.c_str(), iface.c_str(), "Screenshot",
                           g_variant_new("(sa{sv})", self->parent.c_str(), &options),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           &PortalCall::onCall, self);
  }

  static void onCall(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PortalCall*>(data);
    self->replied = true;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!self->done) {
      // Answered already.
      if (reply != nullptr) g_variant_unref(reply);
      if (error != nullptr) g_error_free(error);
      delete self;
      return;
    }
    if (reply == nullptr) {
      // No portal on this bus, or it has no screenshot: the caller tries what else there is.
      g_error_free(error);
      finish(self, {});
      return;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // A portal older than the handle token answers elsewhere.
    if (self->path != handle) self->subscribe(handle);
    g_variant_unref(reply);
    // A portal that goes away while the user answers never will: taken as a cancel, so that
    // the page can ask again.
    const std::string name(kPortalName);
    self->watch =
        g_bus_watch_name_on_connection(self->bus, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       nullptr, &PortalCall::onVanished, self, nullptr);
  }

  static void onVanished(GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer data) {
    auto* self = static_cast<PortalCall*>(data);
    if (self->done) finish(self, {PortalAnswer::Cancelled, {}});
  }

  static void onResponse(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                         const gchar* /*interface*/, const gchar* /*member*/, GVariant* parameters,
                         gpointer data) {
    auto* self = static_cast<PortalCall*>(data);
    if (!self->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    const gchar* uri = nullptr;
    g_variant_lookup(results, "uri", "&s", &uri);
    ScreenshotAnswer answer = screenshotAnswer(code, uri != nullptr ? uri : "");
    g_variant_unref(results);
    finish(self, std::move(answer));
  }
};

}  // namespace

void askPortalScreenshot(const std::string& parentWindow,
                         std::function<void(ScreenshotAnswer)> done) {
  auto* call = new PortalCall{parentWindow, std::move(done), nullptr, {}, 0, 0, false};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &PortalCall::onBus, call);
}

}  // namespace qiro::host
