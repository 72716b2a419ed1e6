#pragma once
// Listens on the system bus for the login manager's session lock and its sleep announcement.
// Where there is no system bus or no login manager, it stays silent and does nothing.
#include <gio/gio.h>

#include <functional>
#include <string>

namespace qiro::host {

class SystemLockWatch {
 public:
  // `lock` runs on the main thread for every signal that locks (see lib/logind_signal.h).
  explicit SystemLockWatch(std::function<void()> lock);
  ~SystemLockWatch();
  SystemLockWatch(const SystemLockWatch&) = delete;
  SystemLockWatch& operator=(const SystemLockWatch&) = delete;

 private:
  static void onBus(GObject* source, GAsyncResult* result, gpointer data);
  static void onSession(GObject* source, GAsyncResult* result, gpointer data);
  static void onSignal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* member, GVariant* parameters,
                       gpointer data);

  std::function<void()> lock_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  guint sleep_subscription_ = 0;
  guint lock_subscription_ = 0;
  std::string own_session_;  // empty until logind names it
};

}  // namespace qiro::host
