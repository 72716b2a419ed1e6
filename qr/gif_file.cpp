// GIF through giflib, line by line: only the first frame is decoded, so an animation of
// many large frames costs no more than one.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "qr/image_formats.h"

namespace qiro {

namespace {

struct Input {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
};

int readInput(GifFileType* gif, GifByteType* out, int wanted) {
  auto& in = *static_cast<Input*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(wanted, 0)), in.file.size() - in.at);
  std::memcpy(out, in.file.data() + in.at, n);
  in.at += n;
  return static_cast<int>(n);
}

struct Close {
  void operator()(GifFileType* gif) const noexcept {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

void check(int result) {
  if (result != GIF_OK) imageUnreadable();
}

// The transparent colour index a graphic control block gives the next frame, or -1.
int transparentIndex(GifFileType* gif, int current) {
  int code = 0;
  GifByteType* block = nullptr;
  check(DGifGetExtension(gif, &code, &block));
  int transparent = current;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
    transparent = (block[1] & 1) ? block[4] : -1;
  while (block) check(DGifGetExtensionNext(gif, &block));
  return transparent;
}

}  // namespace

GreyImage readGif(std::span<const std::uint8_t> file) {
  Input input{file};
  int error = 0;
  const std::unique_ptr<GifFileType, Close> gif(DGifOpen(&input, readInput, &error));
  if (!gif) imageUnreadable();
  // The screen's size is checked before anything else is read: a frame may never come.
  if (gif->SWidth > 0 && gif->SHeight > 0) checkImageSize(gif->SWidth, gif->SHeight);

  int transparent = -1;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  do {
    check(DGifGetRecordType(gif.get(), &record));
    if (record == EXTENSION_RECORD_TYPE) transparent = transparentIndex(gif.get(), transparent);
  } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
  if (record != IMAGE_DESC_RECORD_TYPE) imageUnreadable();
  check(DGifGetImageDesc(gif.get()));

  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    imageUnreadable();
  // A frame reaching past the screen widens the picture rather than being cut.
  GreyImage image(std::max<std::uint64_t>(gif->SWidth, std::uint64_t(frame.Left) + frame.Width),
                  std::max<std::uint64_t>(gif->SHeight, std::uint64_t(frame.Top) + frame.Height));

  // An index past the colour table draws black, as browsers draw it.
  std::vector<std::uint8_t> greyOf(256, 0);
  for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
    const GifColorType& c = colours->Colors[i];
    greyOf[static_cast<std::size_t>(i)] = greyOnWhite(c.Red, c.Green, c.Blue, 255);
  }
  if (transparent >= 0) greyOf[static_cast<std::size_t>(transparent)] = 255;

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
    for (int y = start; y < frame.Height; y += step) {
      check(DGifGetLine(gif.get(), line.data(), frame.Width));
      std::uint8_t* out = image.row(frame.Top + y) + frame.Left;
      for (int x = 0; x < frame.Width; ++x) out[x] = greyOf[line[static_cast<std::size_t>(x)]];
    }
  }
  return image;
}

}  // namespace qiro
