#include "lib/system_lock.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "lib/logind_signal.h"

namespace qiro::host {

SystemLockWatch::SystemLockWatch(std::function<void()> lock)
    : lock_(std::move(lock)), cancellable_(g_cancellable_new()) {
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, &SystemLockWatch::onBus, this);
}

SystemLockWatch::~SystemLockWatch() {
  // Replies still on their way find the cancellable cancelled and leave `this` alone.
  g_cancellable_cancel(cancellable_);
  if (bus_ != nullptr) {
    if (sleep_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, sleep_subscription_);
    if (lock_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, lock_subscription_);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

void SystemLockWatch::onBus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    // No system bus (a bare test display, a container) or the watch is gone: nothing to do.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<SystemLockWatch*>(data);
  self->bus_ = bus;
  const std::string name(kLogindName);
  const std::string path(kLogindPath);
  const std::string manager(kLogindManager);
  const std::string session(kLogindSession);
  self->sleep_subscription_ = g_dbus_connection_signal_subscribe(
      bus, name.c_str(), manager.c_str(), "PrepareForSleep", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &SystemLockWatch::onSignal, self, nullptr);
  self->lock_subscription_ = g_dbus_connection_signal_subscribe(
      bus, name.c_str(), session.c_str(), "Lock", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &SystemLockWatch::onSignal, self, nullptr);
  g_dbus_connection_call(bus, name.c_str(), path.c_str(), manager.c_str(), "GetSessionByPID",
                         g_variant_new("(u)", static_cast<guint32>(::getpid())),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         self->cancellable_, &SystemLockWatch::onSession, self);
}

void SystemLockWatch::onSession(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // Not in a logind session (or no logind): any session's lock counts.
    g_error_free(error);
    return;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  static_cast<SystemLockWatch*>(data)->own_session_ = path;
  g_variant_unref(reply);
}

void SystemLockWatch::onSignal(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                               const gchar* path, const gchar* interface, const gchar* member,
                               GVariant* parameters, gpointer data) {
  auto* self = static_cast<SystemLockWatch*>(data);
  LogindSignal signal{interface, member, path, std::nullopt};
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    gboolean flag = FALSE;
    g_variant_get(parameters, "(b)", &flag);
    signal.flag = flag != FALSE;
  }
  if (locksVault(signal, self->own_session_)) self->lock_();
}

}  // namespace qiro::host
