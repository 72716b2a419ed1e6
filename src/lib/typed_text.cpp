#include "lib/typed_text.h"

#include <gtk/gtk.h>

namespace qiro::host {
namespace {

// WebKit turns each key press into editing commands by forwarding it to a GtkTextView it
// never shows. That view takes printable keys as text, and its buffer keeps everything typed
// into the page (passphrases and setup keys run together) for the window's lifetime. The
// program shows no text view of its own, so every text buffer here is that hidden one: its
// insertions are refused. Its key-binding signals, which WebKit reads, are untouched.
constexpr char kRefused[] = "qiro-refuses-text";

void refuse(GtkTextBuffer* buffer, GtkTextIter*, char*, int, gpointer) {
  g_signal_stop_emission_by_name(buffer, "insert-text");
}

gboolean onInsert(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* buffer = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (g_object_get_data(buffer, kRefused) == nullptr) {
    g_object_set_data(buffer, kRefused, GINT_TO_POINTER(1));
    // Handlers connected now take effect from the next insertion; this one is stopped here.
    g_signal_connect(buffer, "insert-text", G_CALLBACK(refuse), nullptr);
    g_signal_stop_emission_by_name(buffer, "insert-text");
  }
  return TRUE;
}

}  // namespace

void refuseHiddenTextBuffers() {
  gpointer type_class = g_type_class_ref(GTK_TYPE_TEXT_BUFFER);
  g_signal_add_emission_hook(g_signal_lookup("insert-text", GTK_TYPE_TEXT_BUFFER), 0, onInsert, nullptr, nullptr);
  g_type_class_unref(type_class);
}

}  // namespace qiro::host
