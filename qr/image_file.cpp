// Image files for QR reading, decoded with stb_image. Its implementation lives here and
// nowhere else.
#include <cstdlib>
#include <exception>
#include <memory>

#include "otp/user_error.h"
#include "qr/decode.h"

namespace {
// stb_image grows its inflate buffer without bound, so a few megabytes of crafted PNG data
// could ask for gigabytes. Every allocation of one load is held to what an image of the
// size its header claims can need.
thread_local std::size_t stbAllocationCap = 0;
}  // namespace

static void* qiroStbMalloc(std::size_t n) {
  return n <= stbAllocationCap ? std::malloc(n) : nullptr;
}
static void* qiroStbRealloc(void* p, std::size_t n) {
  return n <= stbAllocationCap ? std::realloc(p, n) : nullptr;
}

#define STBI_MALLOC(n) qiroStbMalloc(n)
#define STBI_REALLOC(p, n) qiroStbRealloc(p, n)
#define STBI_FREE(p) std::free(p)
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
// The formats a file chooser's "image files" commonly holds and stb_image reads.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// stb casts what the allocation macros above return in its own C style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace qiro {

namespace {

struct StbFree {
  void operator()(stbi_uc* p) const noexcept { stbi_image_free(p); }
};

class AllocationCap {
 public:
  explicit AllocationCap(std::size_t cap) { stbAllocationCap = cap; }
  ~AllocationCap() { stbAllocationCap = 0; }
  AllocationCap(const AllocationCap&) = delete;
  AllocationCap& operator=(const AllocationCap&) = delete;
};

// Transparent parts of an image show the page behind them; a code drawn dark on a
// transparent ground is read as it looks on a light one.
void flattenOnWhite(stbi_uc* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      rgba[c] = static_cast<stbi_uc>((rgba[c] * a + 255u * (255u - a) + 127u) / 255u);
    rgba[3] = 255;
  }
}

std::string readImage(std::span<const std::uint8_t> file) {
  if (file.size() > kMaxImageFileBytes) throw UserError("Image exceeds 15 MB");
  const int len = static_cast<int>(file.size());

  int width = 0, height = 0, channels = 0;
  if (file.empty() || !stbi_info_from_memory(file.data(), len, &width, &height, &channels) ||
      width <= 0 || height <= 0)
    throw UserError("Cannot read image");
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxImagePixels) throw UserError("Image is too large");

  // 16-bit RGBA is the widest raw form (8 bytes a pixel, plus a filter byte a row and
  // interlacing overhead); the margin covers the compressed data, which cannot exceed the
  // file, gathered in a doubling buffer.
  const AllocationCap cap(static_cast<std::size_t>(pixels * 8 + 16 * static_cast<std::uint64_t>(height)) +
                          (std::size_t{32} << 20));
  int w = 0, h = 0, n = 0;
  std::unique_ptr<stbi_uc, StbFree> rgba(stbi_load_from_memory(file.data(), len, &w, &h, &n, 4));
  if (!rgba || w != width || h != height) throw UserError("Cannot read image");
  if (n == 2 || n == 4) flattenOnWhite(rgba.get(), static_cast<std::size_t>(pixels));

  auto text = decodeQr({rgba.get(), static_cast<std::size_t>(pixels) * 4}, width, height);
  rgba.reset();
  if (!text) throw UserError("No readable QR code found");
  return std::move(*text);
}

}  // namespace

std::string readQrImage(std::span<const std::uint8_t> file) {
  try {
    return readImage(file);
  } catch (const UserError&) {
    throw;
  } catch (const std::exception&) {
    // Out of memory, or a fault inside a decoder: to the user it is an unreadable image.
    throw UserError("Cannot read image");
  }
}

}  // namespace qiro
