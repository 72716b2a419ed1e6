// WebP through libwebp, taken as luma (and alpha) planes: its lossless decoder already
// holds the whole picture as 32-bit pixels, and a second RGBA copy beside it would
// double the memory of the largest images.
#include <webp/decode.h>

#include <algorithm>
#include <vector>

#include "qr/image_formats.h"

namespace qiro {

GreyImage readWebp(std::span<const std::uint8_t> file) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(file.data(), file.size(), &config.input) != VP8_STATUS_OK)
    imageUnreadable();
  const WebPBitstreamFeatures& f = config.input;
  GreyImage image(static_cast<std::uint64_t>(std::max(f.width, 0)),
                  static_cast<std::uint64_t>(std::max(f.height, 0)));
  const auto width = static_cast<std::size_t>(f.width), height = static_cast<std::size_t>(f.height);
  const std::size_t chromaWidth = (width + 1) / 2, chromaSize = chromaWidth * ((height + 1) / 2);
  std::vector<std::uint8_t> u(chromaSize), v(chromaSize), alpha(f.has_alpha ? width * height : 0);

  WebPDecBuffer& out = config.output;
  out.colorspace = f.has_alpha ? MODE_YUVA : MODE_YUV;
  out.is_external_memory = 1;
  WebPYUVABuffer& planes = out.u.YUVA;
  planes.y = image.pixels().data();
  planes.y_stride = f.width;
  planes.y_size = width * height;
  planes.u = u.data();
  planes.v = v.data();
  planes.u_stride = planes.v_stride = static_cast<int>(chromaWidth);
  planes.u_size = planes.v_size = chromaSize;
  planes.a = alpha.data();
  planes.a_stride = f.has_alpha ? f.width : 0;
  planes.a_size = alpha.size();
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  WebPFreeDecBuffer(&out);
  if (status != VP8_STATUS_OK) imageUnreadable();

  // The luma is limited to 16–235; the QR decoder's grey runs over the full 0–255.
  const auto grey = image.pixels();
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const int full = ((grey[i] - 16) * 255 + 109) / 219;
    const auto g = static_cast<std::uint8_t>(std::clamp(full, 0, 255));
    grey[i] = alpha.empty() ? g : greyOnWhite(g, g, g, alpha[i]);
  }
  return image;
}

}  // namespace qiro
