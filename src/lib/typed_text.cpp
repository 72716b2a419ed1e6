#include "lib/typed_text.h"

#include <gtk/gtk.h>

namespace qiro::host {
namespace {

// WebKit turns each key press into editing commands by forwarding it to a GtkTextView it
// never shows. That view takes printable keys as text, and its buffer keeps everything typed
// into the page (passphrases and setup keys run together) for the window's lifetime. The
// program shows no text view of its own, so every text buffer here is that hidden one: the
// buffer's own handler of "insert-text", where it takes the text, takes none, from the first
// insertion on. Its key-binding signals, which WebKit reads, are untouched.
void takeNothing(GtkTextBuffer*, GtkTextIter*, const char*, int) {}

}  // namespace

void refuseHiddenTextBuffers() {
  // Kept for the program's lifetime: every buffer made from now on has this handler.
  auto* buffers = static_cast<GtkTextBufferClass*>(g_type_class_ref(GTK_TYPE_TEXT_BUFFER));
  buffers->insert_text = takeNothing;
}

}  // namespace qiro::host
