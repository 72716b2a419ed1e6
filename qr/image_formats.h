#pragma once
// One reader a file format, each checking the size its header claims before it decodes
// any pixel. Every failure is a UserError (the size) or any other exception (unreadable).
#include <cstdint>
#include <span>

#include "qr/grey_image.h"

namespace qiro {

[[nodiscard]] GreyImage readPng(std::span<const std::uint8_t> file);
[[nodiscard]] GreyImage readJpeg(std::span<const std::uint8_t> file);
[[nodiscard]] GreyImage readWebp(std::span<const std::uint8_t> file);
[[nodiscard]] GreyImage readGif(std::span<const std::uint8_t> file);
[[nodiscard]] GreyImage readBmp(std::span<const std::uint8_t> file);

}  // namespace qiro
