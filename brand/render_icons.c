/* Renders the committed PNG icons and favicon.ico from icon.svg and icon-maskable.svg.
 * Run brand/render-icons.sh after changing either SVG; the outputs are committed. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GdkPixbuf* render(const char* svg, int size) {
  GError* error = NULL;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(svg, size, size, FALSE, &error);
  if (!pixbuf) {
    fprintf(stderr, "%s: %s\n", svg, error->message);
    exit(1);
  }
  return pixbuf;
}

static void save(GdkPixbuf* pixbuf, const char* path) {
  GError* error = NULL;
  if (!gdk_pixbuf_save(pixbuf, path, "png", &error, NULL)) {
    fprintf(stderr, "%s: %s\n", path, error->message);
    exit(1);
  }
}

static void put16(FILE* f, unsigned v) {
  fputc(v & 255, f);
  fputc((v >> 8) & 255, f);
}
static void put32(FILE* f, unsigned v) {
  put16(f, v & 0xffff);
  put16(f, v >> 16);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: render_icons BRAND_DIR\n");
    return 2;
  }
  char icon[4096], maskable[4096], out[4096];
  snprintf(icon, sizeof icon, "%s/icon.svg", argv[1]);
  snprintf(maskable, sizeof maskable, "%s/icon-maskable.svg", argv[1]);
  const struct {
    const char* name;
    int size;
    int mask;
  } outputs[] = {
      {"app-icon.png", 256, 0},         {"icon-16.png", 16, 0},   {"icon-32.png", 32, 0},
      {"icon-192.png", 192, 0},         {"icon-512.png", 512, 0}, {"icon-maskable.png", 512, 1},
      {"apple-touch-icon.png", 180, 1},
  };
  for (size_t i = 0; i < sizeof outputs / sizeof outputs[0]; i++) {
    GdkPixbuf* p = render(outputs[i].mask ? maskable : icon, outputs[i].size);
    snprintf(out, sizeof out, "%s/%s", argv[1], outputs[i].name);
    save(p, out);
    g_object_unref(p);
  }
  /* favicon.ico: 16, 32 and 48 px images, each stored as PNG. */
  const int sizes[] = {16, 32, 48};
  gchar* png[3];
  gsize len[3];
  for (int i = 0; i < 3; i++) {
    GdkPixbuf* p = render(icon, sizes[i]);
    GError* error = NULL;
    if (!gdk_pixbuf_save_to_buffer(p, &png[i], &len[i], "png", &error, NULL)) {
      fprintf(stderr, "%s\n", error->message);
      return 1;
    }
    g_object_unref(p);
  }
  snprintf(out, sizeof out, "%s/favicon.ico", argv[1]);
  FILE* f = fopen(out, "wb");
  if (!f) {
    perror(out);
    return 1;
  }
  put16(f, 0);
  put16(f, 1);
  put16(f, 3);
  unsigned offset = 6 + 16 * 3;
  for (int i = 0; i < 3; i++) {
    fputc(sizes[i], f);
    fputc(sizes[i], f);
    fputc(0, f);
    fputc(0, f);
    put16(f, 1);
    put16(f, 32);
    put32(f, (unsigned)len[i]);
    put32(f, offset);
    offset += (unsigned)len[i];
  }
  for (int i = 0; i < 3; i++) fwrite(png[i], 1, len[i], f);
  fclose(f);
  return 0;
}
