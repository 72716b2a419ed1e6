#pragma once
// Fetches what commands read (lib/commands/table.h, Source): the screen, the image on the
// clipboard, and an export file the user chooses. Main thread only; slow reads are left to
// the command's lane.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/commands/table.h"

namespace qiro::host {

struct PictureOutcome {
  enum class Kind {
    Ready,    // `picture` is to be read
    Nothing,  // nothing to read: the user cancelled, or the clipboard holds text
    Failed,   // `message` says why
  };
  Kind kind = Kind::Nothing;
  std::shared_ptr<Picture> picture;
  std::string message;
};
using PictureDone = std::function<void(PictureOutcome)>;

// The screen: the desktop portal's screenshot; where no portal answers and the session is
// X11, the root window; else "Screen capture is not available on this desktop.".
void fetchScreen(GtkWindow* window, PictureDone done);

// The clipboard's image (PNG, JPEG, GIF, WebP or BMP) when it holds no text; Nothing when it
// holds text or no image.
void fetchClipboardImage(GtkWindow* window, PictureDone done);

// An export file the user picks in the desktop's file chooser (GTK's, through the portal
// where GTK uses one), read on the command's lane as the import reads files: at most 5 MB,
// a binary export byte for byte. Nothing when the user cancels.
void fetchImportFile(GtkWindow* window, PictureDone done);

}  // namespace qiro::host
