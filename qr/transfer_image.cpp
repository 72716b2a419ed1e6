#include "qr/transfer_image.h"

#include <png.h>
#include <qrencode.h>

#include <memory>

#include "base/base64.h"
#include "base/secure.h"
#include "base/user_error.h"

namespace qiro {

namespace {

struct QrFree {
  void operator()(QRcode* q) const noexcept { QRcode_free(q); }
};

[[noreturn]] void cannotCreate() { throw UserError(transfer_image_messages::kCannotCreate); }

}  // namespace

std::vector<std::uint8_t> transferQrPng(std::string_view link) {
  // The encoder reads a C string; a NUL inside would silently cut the link short.
  if (link.empty() || link.find('\0') != std::string_view::npos) cannotCreate();
  // The link holds a setup key: the encoder's copy is wiped too.
  std::string text(link);
  const ScopedWipe wipeText(text);
  // Version 0: the smallest that holds the text. The 8-bit hint with case kept lets the
  // encoder split the text into numeric, alphanumeric and byte segments as is shortest.
  const std::unique_ptr<QRcode, QrFree> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) cannotCreate();

  const int modules = code->width;
  const int side = modules + 2 * kTransferQuietZone;
  constexpr int size = kTransferImageSize;
  // Module (in quiet-zone coordinates) under the centre of each pixel row/column.
  std::vector<int> moduleAt(size);
  for (int i = 0; i < size; ++i) moduleAt[i] = (2 * i + 1) * side / (2 * size) - kTransferQuietZone;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0xff);
  for (int y = 0; y < size; ++y) {
    const int my = moduleAt[y];
    if (my < 0 || my >= modules) continue;
    for (int x = 0; x < size; ++x) {
      const int mx = moduleAt[x];
      if (mx < 0 || mx >= modules) continue;
      if (code->data[my * modules + mx] & 1) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        p[0] = p[1] = p[2] = 0;  // alpha stays opaque
      }
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr))
    cannotCreate();
  std::vector<std::uint8_t> png(bytes);
  if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr))
    cannotCreate();
  png.resize(bytes);
  return png;
}

std::string pngDataUrl(std::span<const std::uint8_t> png) {
  return "data:image/png;base64," + base64::encode(png.data(), png.size());
}

}  // namespace qiro
