/* The smallest GTK 4 + WebKitGTK program that does what Qiro Auth does: one window of the
 * same size whose web view loads a page from a custom scheme. The start-up benchmark holds
 * the real program against it with its one-line page; the paint benchmarks give it a page
 * (a file) and how to draw: `plain` (no compositor) or `default` (WebKit's policy); a page
 * tells its figures by its title, which becomes the window's.
 *   bare [PAGE.html plain|default] */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit/webkit.h>

static const char kPage[] = "<!doctype html><body style=\"margin:0;background:#292927\"></body>";
static gchar* page;
static gsize page_size;
static gboolean plain;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(page, (gssize)page_size, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)page_size, "text/html");
  g_object_unref(stream);
}

/* A page's title becomes the window's: how a bench page reports its figures. */
static void on_title(WebKitWebView* view, GParamSpec* pspec, GtkWindow* window) {
  (void)pspec;
  const char* title = webkit_web_view_get_title(view);
  if (title != NULL && title[0] != '\0') gtk_window_set_title(window, title);
}

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  WebKitSettings* settings = webkit_settings_new();
  if (plain) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, NULL));
  g_object_unref(settings);
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc == 3) {
    if (!g_file_get_contents(argv[1], &page, &page_size, NULL)) return 2;
    plain = strcmp(argv[2], "plain") == 0;
  } else if (argc == 1) {
    page = g_strdup(kPage);
    page_size = sizeof kPage - 1;
  } else {
    g_printerr("usage: bare [PAGE.html plain|default]\n");
    return 2;
  }
  GtkApplication* app = gtk_application_new("bench.bare", G_APPLICATION_NON_UNIQUE);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve, NULL,
                                         NULL);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 0, NULL);
  g_object_unref(app);
  g_free(page);
  return status;
}
