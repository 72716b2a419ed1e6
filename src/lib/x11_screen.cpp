#include "lib/x11_screen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/user_error.h"

namespace qiro::host {

namespace {

[[noreturn]] void unavailable() { throw UserError(qr_messages::kNoScreenCapture); }

struct Connection {
  xcb_connection_t* c;
  ~Connection() { xcb_disconnect(c); }
};

const xcb_screen_t* screenOf(const xcb_setup_t* setup, int number) {
  for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it), --number) {
    if (number == 0) return it.data;
  }
  return nullptr;
}

const xcb_visualtype_t* visualOf(const xcb_screen_t* screen) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen->root_visual) return v.data;
    }
  }
  return nullptr;
}

const xcb_format_t* formatOf(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    if (f.data->depth == depth) return f.data;
  }
  return nullptr;
}

}  // namespace

void readRootWindow(const std::string& display, Picture& picture) {
  int number = 0;
  Connection connection{xcb_connect(display.c_str(), &number)};
  if (xcb_connection_has_error(connection.c) != 0) unavailable();
  const xcb_setup_t* setup = xcb_get_setup(connection.c);
  const xcb_screen_t* screen = screenOf(setup, number);
  if (screen == nullptr) unavailable();
  const xcb_visualtype_t* visual = visualOf(screen);
  const xcb_format_t* format = formatOf(setup, screen->root_depth);
  if (visual == nullptr || format == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
    unavailable();

  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(
          connection.c,
          xcb_get_image(connection.c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
          &error),
      std::free);
  std::free(error);
  if (!image) unavailable();
  std::uint8_t* data = xcb_get_image_data(image.get());
  const int length = xcb_get_image_data_length(image.get());

  const int pad = format->scanline_pad;
  ScreenPixels& layout = picture.layout;
  layout.width = width;
  layout.height = height;
  layout.bitsPerPixel = format->bits_per_pixel;
  layout.bytesPerLine = (width * format->bits_per_pixel + pad - 1) / pad * pad / 8;
  layout.bigEndian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  layout.redMask = visual->red_mask;
  layout.greenMask = visual->green_mask;
  layout.blueMask = visual->blue_mask;
  picture.pixels.assign(data, data + length);
  // The reply's copy of the screen goes as the picture's will.
  secureWipe(data, static_cast<std::size_t>(length));
}

}  // namespace qiro::host
