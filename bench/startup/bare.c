/* The smallest GTK 4 + WebKitGTK program that does what Qiro Auth does at start: one window
 * of the same size whose web view loads a one-line page from a custom scheme. The start-up
 * benchmark holds the real program against it. */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char kPage[] = "<!doctype html><body style=\"margin:0;background:#292927\"></body>";

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

static void activate(GtkApplication *app, gpointer data) {
  (void)data;
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  GtkWidget *view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_window_present(GTK_WINDOW(window));
}

int main(void) {
  GtkApplication *app = gtk_application_new("bench.startup.bare", G_APPLICATION_NON_UNIQUE);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve, NULL, NULL);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 0, NULL);
  g_object_unref(app);
  return status;
}
