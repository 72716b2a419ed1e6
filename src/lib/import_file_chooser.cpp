#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "base/regular_file.h"
#include "base/user_error.h"
#include "lib/picture_sources.h"
#include "transfer/import.h"
#include "transfer/import_file.h"

namespace qiro::host {

namespace {

constexpr const char* kReadFailed = import_messages::kCouldNotRead;

struct Choosing {
  GtkFileChooserNative* chooser;
  PictureDone done;
};

void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* choosing = static_cast<Choosing*>(data);
  // Answered once; GTK still holds the chooser while it emits this, so it goes afterwards.
  g_signal_handlers_disconnect_by_data(dialog, data);
  PictureDone done = std::move(choosing->done);
  g_idle_add(
      [](gpointer gone) {
        auto* ended = static_cast<Choosing*>(gone);
        g_object_unref(ended->chooser);
        delete ended;
        return G_SOURCE_REMOVE;
      },
      choosing);
  GFile* file = response == GTK_RESPONSE_ACCEPT
                    ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                    : nullptr;
  char* path = file != nullptr ? g_file_get_path(file) : nullptr;
  char* name = file != nullptr ? g_file_get_basename(file) : nullptr;
  PictureOutcome outcome;
  if (file != nullptr && path == nullptr) {
    outcome = {PictureOutcome::Kind::Failed, nullptr, kReadFailed};
  } else if (path != nullptr) {
    auto picture = std::make_shared<Picture>();
    picture->name = name != nullptr ? name : "";
    picture->load = [chosen = std::string(path)](Picture& p) {
      try {
        const WipingString bytes = readImportFile(chosen);
        p.file.assign(bytes.begin(), bytes.end());
      } catch (const FileReadError&) {
        throw UserError(kReadFailed);
      }
    };
    outcome = {PictureOutcome::Kind::Ready, std::move(picture), {}};
  }
  g_free(name);
  g_free(path);
  if (file != nullptr) g_object_unref(file);
  done(std::move(outcome));
}

}  // namespace

void fetchImportFile(GtkWindow* window, PictureDone done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Choose an export", window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* choosing = new Choosing{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(onResponse), choosing);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace qiro::host
