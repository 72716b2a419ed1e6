#pragma once
// What the image file readers draw into: one grey byte a pixel, white where nothing is
// drawn. A 24-megapixel picture kept as RGBA would take four times the memory, and the
// QR decoder looks at grey anyway.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qiro {

// The one failure of a reader that has no message of its own.
[[noreturn]] void imageUnreadable();

// Throws qr_messages::kTooManyPixels past the pixel limit, kUnreadable for an empty size.
void checkImageSize(std::uint64_t width, std::uint64_t height);

class GreyImage {
 public:
  // Checks the size as checkImageSize does before the buffer is made.
  GreyImage(std::uint64_t width, std::uint64_t height);

  [[nodiscard]] int width() const noexcept { return width_; }
  [[nodiscard]] int height() const noexcept { return height_; }
  [[nodiscard]] std::span<std::uint8_t> pixels() noexcept { return grey_; }
  [[nodiscard]] std::uint8_t* row(int y) noexcept {
    return grey_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }

  // Keeps the grey of `count` RGBA pixels placed at (x, y), transparent parts drawn on
  // white, as a code drawn dark on a transparent ground looks on a light page.
  void putRgba(int x, int y, const std::uint8_t* rgba, int count) noexcept;
  void putRgbaRow(int y, const std::uint8_t* rgba) noexcept { putRgba(0, y, rgba, width_); }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> grey_;
};

// The grey of one pixel drawn on white.
[[nodiscard]] std::uint8_t greyOnWhite(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                       std::uint8_t a) noexcept;

}  // namespace qiro
