// BMP, read here: uncompressed pixels of 1, 2, 4, 8, 16, 24 or 32 bits, with a colour
// table or with channel masks, rows bottom-up or top-down. Compressed variants (run
// lengths, embedded JPEG or PNG) are refused. Every read is checked against the file's end.
#include <algorithm>
#include <bit>
#include <vector>

#include "qr/image_formats.h"

namespace qiro {

namespace {

enum : std::uint32_t { kRgb = 0, kBitfields = 3, kAlphaBitfields = 6 };

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> f) : f_(f) {}
  [[nodiscard]] std::uint32_t u16(std::uint64_t at) const { return le(at, 2); }
  [[nodiscard]] std::uint32_t u32(std::uint64_t at) const { return le(at, 4); }
  [[nodiscard]] bool has(std::uint64_t at, std::uint64_t n) const {
    return at <= f_.size() && n <= f_.size() - at;
  }
  [[nodiscard]] const std::uint8_t* at(std::uint64_t i) const { return f_.data() + i; }

 private:
  [[nodiscard]] std::uint32_t le(std::uint64_t at, int n) const {
    if (!has(at, static_cast<std::uint64_t>(n))) imageUnreadable();
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
      v = (v << 8) | f_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
    return v;
  }
  std::span<const std::uint8_t> f_;
};

// One channel's place in a pixel of 16 or 32 bits, scaled to 8 bits on the way out.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit Channel(std::uint32_t m = 0)
      : mask(m), shift(m ? std::countr_zero(m) : 0), max(m >> shift) {}
  [[nodiscard]] std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
    if (max == 0) return absent;
    return static_cast<std::uint8_t>((std::uint64_t{(pixel & mask) >> shift} * 255 + max / 2) /
                                     max);
  }
};

struct Layout {
  std::uint64_t width = 0, height = 0;
  bool topDown = false;
  unsigned bits = 0;
  std::uint64_t pixelsAt = 0, stride = 0;
  Channel red, green, blue, alpha;
  std::vector<std::uint8_t> palette;  // RGBA
};

bool uncompressedDepth(unsigned bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

Layout readLayout(const Bytes& b) {
  Layout l;
  const std::uint32_t headerSize = b.u32(14);
  std::uint32_t compression = kRgb, paletteSize = 0;
  std::uint64_t paletteAt = 14 + std::uint64_t{headerSize};
  unsigned paletteEntry = 4;
  if (headerSize == 12) {  // the oldest form, sizes in 16 bits
    l.width = b.u16(18);
    l.height = b.u16(20);
    l.bits = b.u16(24);
    paletteEntry = 3;
  } else if (headerSize >= 40) {
    const auto width = static_cast<std::int32_t>(b.u32(18));
    const auto height = static_cast<std::int32_t>(b.u32(22));
    if (width <= 0 || height == 0 || height == INT32_MIN) imageUnreadable();
    l.width = static_cast<std::uint64_t>(width);
    l.topDown = height < 0;
    l.height = static_cast<std::uint64_t>(l.topDown ? -std::int64_t{height} : height);
    l.bits = b.u16(28);
    compression = b.u32(30);
    paletteSize = b.u32(46);
  } else {
    imageUnreadable();
  }
  checkImageSize(l.width, l.height);

  if (compression == kBitfields || compression == kAlphaBitfields) {
    if (l.bits != 16 && l.bits != 32) imageUnreadable();
    // The masks follow a 40-byte header, or are the next members of a longer one.
    const std::uint64_t masksAt = 54;
    const bool alphaMask = compression == kAlphaBitfields || headerSize >= 56;
    l.red = Channel(b.u32(masksAt));
    l.green = Channel(b.u32(masksAt + 4));
    l.blue = Channel(b.u32(masksAt + 8));
    if (alphaMask) l.alpha = Channel(b.u32(masksAt + 12));
  } else if (compression != kRgb || !uncompressedDepth(l.bits)) {
    imageUnreadable();
  } else if (l.bits == 16) {
    l.red = Channel(0x7C00), l.green = Channel(0x03E0), l.blue = Channel(0x001F);
  } else if (l.bits == 32) {  // the fourth byte is unused here
    l.red = Channel(0xFF0000), l.green = Channel(0xFF00), l.blue = Channel(0xFF);
  } else if (l.bits <= 8) {
    const std::uint32_t full = 1u << l.bits;
    const std::uint32_t count = paletteSize == 0 || paletteSize > full ? full : paletteSize;
    // Indexes past the table, or past a table cut short by the pixels, draw black.
    l.palette.assign(std::size_t{full} * 4, 0);
    for (std::size_t i = 0; i < count && b.has(paletteAt + i * paletteEntry, 3); ++i) {
      const std::uint8_t* e = b.at(paletteAt + i * paletteEntry);
      l.palette[i * 4] = e[2], l.palette[i * 4 + 1] = e[1], l.palette[i * 4 + 2] = e[0];
    }
    for (std::size_t i = 3; i < l.palette.size(); i += 4) l.palette[i] = 255;
  }  // 24 bits: blue, green and red bytes, nothing to set up

  l.pixelsAt = b.u32(10);
  l.stride = (l.width * l.bits + 31) / 32 * 4;
  if (!b.has(l.pixelsAt, l.stride * l.height)) imageUnreadable();
  return l;
}

std::uint32_t pixelAt(const std::uint8_t* row, std::uint64_t x, unsigned bits) {
  switch (bits) {
    case 32:
      row += x * 4;
      return row[0] | row[1] << 8 | row[2] << 16 | std::uint32_t{row[3]} << 24;
    case 24:
      row += x * 3;
      return row[0] | row[1] << 8 | row[2] << 16;
    case 16:
      row += x * 2;
      return row[0] | row[1] << 8;
    default: {  // indexes packed from the high bits of each byte
      const std::uint64_t bit = x * bits;
      return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
  }
}

// Some writers leave the alpha channel all zero; such a picture is meant opaque.
bool usesAlpha(const Bytes& b, const Layout& l) {
  if (l.alpha.max == 0) return false;
  for (std::uint64_t y = 0; y < l.height; ++y) {
    const std::uint8_t* row = b.at(l.pixelsAt + y * l.stride);
    for (std::uint64_t x = 0; x < l.width; ++x)
      if (pixelAt(row, x, l.bits) & l.alpha.mask) return true;
  }
  return false;
}

}  // namespace

GreyImage readBmp(std::span<const std::uint8_t> file) {
  const Bytes b(file);
  const Layout l = readLayout(b);
  GreyImage image(l.width, l.height);
  const bool alpha = usesAlpha(b, l);
  std::vector<std::uint8_t> rgba(l.width * 4);
  for (std::uint64_t r = 0; r < l.height; ++r) {
    const std::uint8_t* row = b.at(l.pixelsAt + r * l.stride);
    for (std::uint64_t x = 0; x < l.width; ++x) {
      const std::uint32_t p = pixelAt(row, x, l.bits);
      std::uint8_t* out = &rgba[x * 4];
      if (!l.palette.empty()) {
        std::copy_n(&l.palette[std::size_t{p} * 4], 4, out);
      } else if (l.bits == 24) {
        out[0] = static_cast<std::uint8_t>(p >> 16), out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p), out[3] = 255;
      } else {
        out[0] = l.red.of(p, 0), out[1] = l.green.of(p, 0), out[2] = l.blue.of(p, 0);
        out[3] = alpha ? l.alpha.of(p, 255) : 255;
      }
    }
    image.putRgbaRow(static_cast<int>(l.topDown ? r : l.height - 1 - r), rgba.data());
  }
  return image;
}

}  // namespace qiro
