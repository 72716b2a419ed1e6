// Image files for QR reading: the format is told by its first bytes, never by a name.
#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

#include "base/user_error.h"
#include "qr/decode.h"
#include "qr/image_formats.h"

namespace qiro {

namespace {

struct Format {
  std::size_t offset;
  std::string_view magic;
  GreyImage (*read)(std::span<const std::uint8_t>);
};

using namespace std::string_view_literals;
constexpr Format kFormats[] = {
    {0, "\x89PNG\r\n\x1a\n"sv, readPng},
    {0, "\xFF\xD8"sv, readJpeg},
    {8, "WEBP"sv, readWebp},  // after "RIFF" and a length
    {0, "GIF8"sv, readGif},
    {0, "BM"sv, readBmp},
};

GreyImage readImage(std::span<const std::uint8_t> file) {
  for (const Format& f : kFormats) {
    if (file.size() >= f.offset + f.magic.size() &&
        std::equal(f.magic.begin(), f.magic.end(),
                   file.begin() + static_cast<std::ptrdiff_t>(f.offset),
                   [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; }))
      return f.read(file);
  }
  imageUnreadable();
}

// Reads the file and hands its pixels to `decode`, which returns what it found, or nothing;
// every failure ends as one of qr_messages.
template <class Decode>
auto readImageWith(std::span<const std::uint8_t> file, Decode decode) {
  try {
    if (file.size() > kMaxImageFileBytes) throw UserError(qr_messages::kFileTooLarge);
    GreyImage image = readImage(file);
    auto found = decode(image);
    if (!found) throw UserError(qr_messages::kNoCode);
    return std::move(*found);
  } catch (const UserError&) {
    throw;
  } catch (const std::exception&) {
    // Out of memory, or a fault inside a decoder: to the user it is an unreadable image.
    throw UserError(qr_messages::kUnreadable);
  }
}

}  // namespace

std::string readQrImage(std::span<const std::uint8_t> file) {
  return readImageWith(file, [](GreyImage& image) {
    return decodeQrGrey(image.pixels(), image.width(), image.height());
  });
}

std::vector<std::string> readQrImageCodes(std::span<const std::uint8_t> file) {
  return readImageWith(file, [](GreyImage& image) -> std::optional<std::vector<std::string>> {
    auto texts = decodeQrCodesGrey(image.pixels(), image.width(), image.height());
    if (texts.empty()) return std::nullopt;
    return texts;
  });
}

}  // namespace qiro
