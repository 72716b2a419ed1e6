// The image on the system clipboard (GdkClipboard), read in the host: only the text of its
// code reaches the page, never the picture.
#include <array>
#include <string_view>
#include <utility>

#include "base/secure.h"
#include "lib/picture_sources.h"
#include "qr/decode.h"

namespace qiro::host {

namespace {

// In the order they are preferred when the clipboard offers several.
constexpr std::array<const char*, 5> kImageTypes = {"image/png", "image/jpeg", "image/webp",
                                                    "image/gif", "image/bmp"};
constexpr std::size_t kChunk = 64 * 1024;

bool holdsText(GdkContentFormats* formats) {
  if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING)) return true;
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
  for (gsize i = 0; i < count; ++i) {
    if (std::string_view(types[i]).starts_with("text/plain")) return true;
  }
  return false;
}

// One read of the clipboard's stream: chunks appended until its end, or one byte past the
// size limit (the reader then says the image is too large).
struct ClipboardRead {
  PictureDone done;
  GInputStream* stream = nullptr;
  SecureBytes chunk = SecureBytes(kChunk);
  std::shared_ptr<Picture> picture = std::make_shared<Picture>();

  ~ClipboardRead() {
    if (stream != nullptr) g_object_unref(stream);
  }

  static void fail(ClipboardRead* self) {
    auto done = std::move(self->done);
    delete self;
    done({PictureOutcome::Kind::Failed, nullptr, qr_messages::kUnreadable});
  }

  void next() {
    const std::size_t room = kMaxImageFileBytes + 1 - picture->file.size();
    g_input_stream_read_async(stream, chunk.data(), std::min(kChunk, room), G_PRIORITY_DEFAULT,
                              nullptr, &ClipboardRead::onRead, this);
  }

  static void onStream(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ClipboardRead*>(data);
    self->stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
    if (self->stream == nullptr) {
      fail(self);
      return;
    }
    self->next();
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ClipboardRead*>(data);
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (got < 0) {
      fail(self);
      return;
    }
    SecureBytes& file = self->picture->file;
    file.insert(file.end(), self->chunk.begin(), self->chunk.begin() + got);
    if (got > 0 && file.size() <= kMaxImageFileBytes) {
      self->next();
      return;
    }
    auto done = std::move(self->done);
    auto picture = std::move(self->picture);
    delete self;
    done({PictureOutcome::Kind::Ready, std::move(picture), {}});
  }
};

}  // namespace

void fetchClipboardImage(GtkWindow* window, PictureDone done) {
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  if (holdsText(formats)) {
    done({});
    return;
  }
  const char* type = nullptr;
  for (const char* t : kImageTypes) {
    if (gdk_content_formats_contain_mime_type(formats, t)) {
      type = t;
      break;
    }
  }
  if (type == nullptr) {
    done({});
    return;
  }
  const char* types[] = {type, nullptr};
  auto* read = new ClipboardRead{std::move(done)};
  gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, nullptr, &ClipboardRead::onStream,
                           read);
}

}  // namespace qiro::host
