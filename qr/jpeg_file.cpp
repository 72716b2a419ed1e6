// JPEG through libjpeg-turbo, decoded straight to grey: for the usual YCbCr files that is
// the luma the file holds, and the colour planes are never decoded.
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <vector>

// clang-format off
// After <cstdio>: jpeglib.h uses FILE and size_t without declaring them.
#include <jpeglib.h>
// clang-format on

#include "qr/image_formats.h"

namespace qiro {

namespace {

// A progressive file can hold any number of scans, each a pass over the whole picture;
// real ones have about ten.
constexpr int kMaxScans = 500;
// Progressive files keep every coefficient of the picture while decoding: up to 2 bytes a
// sample, 4 samples a pixel. Past this, the grey copy and the QR decoder's own memory
// would not fit in the budget of the largest image.
constexpr long kMaxDecoderMemory = 160L << 20;

struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr jpeg) {
  std::longjmp(reinterpret_cast<Failure*>(jpeg->err)->jump, 1);
}
// Damaged data is patched over by the decoder and reported as a warning; a patched picture
// may still hold a readable code.
void onMessage(j_common_ptr, int) {}

void onProgress(j_common_ptr jpeg) {
  if (reinterpret_cast<j_decompress_ptr>(jpeg)->input_scan_number > kMaxScans) onError(jpeg);
}

struct Decoder {
  jpeg_decompress_struct jpeg{};
  Failure failure{};
  jpeg_progress_mgr progress{};
  bool created = false;
  Decoder() = default;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&jpeg);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// CMYK as Adobe's programs write it, inverted, drawn without colour management.
void cmykToRgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, rgba += 4) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
      rgba[c] = static_cast<std::uint8_t>((v * k + 127u) / 255u);
    }
    rgba[3] = 255;
  }
}

// Nothing with a destructor may be made in here: the decoder's errors jump back to the
// setjmp, past any frame between. What it makes lives in the caller's objects.
bool decode(Decoder& d, std::span<const std::uint8_t> file, std::optional<GreyImage>& image,
            std::vector<std::uint8_t>& scratch) {
  jpeg_decompress_struct& jpeg = d.jpeg;
  if (setjmp(d.failure.jump)) return false;
  jpeg.err = jpeg_std_error(&d.failure.manager);
  d.failure.manager.error_exit = onError;
  d.failure.manager.emit_message = onMessage;
  jpeg_create_decompress(&jpeg);
  d.created = true;
  jpeg.mem->max_memory_to_use = kMaxDecoderMemory;
  d.progress.progress_monitor = onProgress;
  jpeg.progress = &d.progress;
  jpeg_mem_src(&jpeg, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&jpeg, TRUE);

  image.emplace(jpeg.image_width, jpeg.image_height);
  const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
  jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&jpeg);
  if (jpeg.output_width != jpeg.image_width || jpeg.output_height != jpeg.image_height)
    return false;
  if (cmyk) scratch.resize(static_cast<std::size_t>(jpeg.output_width) * 8);
  while (jpeg.output_scanline < jpeg.output_height) {
    const auto y = static_cast<int>(jpeg.output_scanline);
    JSAMPROW row = cmyk ? scratch.data() : image->row(y);
    if (jpeg_read_scanlines(&jpeg, &row, 1) != 1) return false;
    if (cmyk) {
      cmykToRgba(scratch.data(), scratch.data() + scratch.size() / 2, jpeg.output_width,
                 jpeg.saw_Adobe_marker);
      image->putRgbaRow(y, scratch.data() + scratch.size() / 2);
    }
  }
  return true;
}

}  // namespace

GreyImage readJpeg(std::span<const std::uint8_t> file) {
  Decoder decoder;
  std::optional<GreyImage> image;
  std::vector<std::uint8_t> scratch;
  if (!decode(decoder, file, image, scratch)) {
    // The frame's size counts even when the file fails after it.
    if (!image && decoder.jpeg.image_width > 0 && decoder.jpeg.image_height > 0)
      checkImageSize(decoder.jpeg.image_width, decoder.jpeg.image_height);
    imageUnreadable();
  }
  return std::move(*image);
}

}  // namespace qiro
