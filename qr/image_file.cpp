// Image files for QR reading, decoded with stb_image. Its implementation lives here and
// nowhere else.
#include <algorithm>
#include <cstdlib>
#include <iterator>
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

// stb_image will not even describe an image whose pixels would pass about 2^30 bytes, so
// for PNG and JPEG, the usual formats of huge pictures, the size is read here to tell
// "too large" from "unreadable".
std::uint64_t claimedPixels(std::span<const std::uint8_t> f) {
  const auto be16 = [&](std::size_t i) -> std::uint64_t { return (f[i] << 8) | f[i + 1]; };
  const auto be32 = [&](std::size_t i) { return (be16(i) << 16) | be16(i + 2); };
  static constexpr std::uint8_t pngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  if (f.size() >= 24 && std::equal(std::begin(pngStart), std::end(pngStart), f.begin()))
    return be32(16) * be32(20);
  if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return 0;
  std::size_t i = 2;
  while (i + 4 <= f.size() && f[i] == 0xFF) {
    const std::uint8_t marker = f[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC) {  // a start of frame
      return i + 9 <= f.size() ? be16(i + 5) * be16(i + 7) : 0;
    } else {
      i += 2 + be16(i + 2);
    }
  }
  return 0;
}

std::string readImage(std::span<const std::uint8_t> file) {
  if (file.size() > kMaxImageFileBytes) throw UserError("Image exceeds 15 MB");
  const int len = static_cast<int>(file.size());

  int width = 0, height = 0, channels = 0;
  bool described;
  {
    const AllocationCap cap(std::size_t{1} << 20);  // the readers' own state, no pixels
    described = !file.empty() &&
                stbi_info_from_memory(file.data(), len, &width, &height, &channels) &&
                width > 0 && height > 0;
  }
  if (!described) {
    if (claimedPixels(file) > kMaxImagePixels) throw UserError("Image is too large");
    throw UserError("Cannot read image");
  }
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
