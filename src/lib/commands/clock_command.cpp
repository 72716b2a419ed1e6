// Whether the system clock is synchronised, for the help's device-time line: timedate's
// NTPSynchronized on the system bus. Nothing leaves the machine.
#include <gio/gio.h>

#include "lib/commands/table.h"

namespace qiro::host::commands {

namespace {

constexpr int kTimeoutMs = 1000;

}  // namespace

CommandReply clock(CommandContext&, CommandCall&) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (bus == nullptr) return nlohmann::json{{"synchronized", nullptr}};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.timedate1", "NTPSynchronized"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  nlohmann::json synchronized = nullptr;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      synchronized = g_variant_get_boolean(value) != FALSE;
    }
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  return nlohmann::json{{"synchronized", synchronized}};
}

}  // namespace qiro::host::commands
