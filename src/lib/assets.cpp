#include "lib/assets.h"

#include <brotli/decode.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace qiro::host {

namespace {
// Brotli streams in the table are small (a few hundred KiB at most); the cap only stops a
// damaged stream from growing without bound.
constexpr std::size_t kMaxDecoded = 64U * 1024U * 1024U;
}  // namespace

const Asset* findAsset(std::string_view path) {
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos)
    path = path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  for (const Asset& asset : assetTable()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::string decompressAsset(const Asset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) throw std::runtime_error("brotli decoder unavailable");
  std::string out;
  std::size_t available_in = asset.brotli.size();
  const std::uint8_t* next_in = asset.brotli.data();
  std::array<std::uint8_t, 16384> buffer{};
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (out.size() > kMaxDecoded) break;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
    throw std::runtime_error("embedded asset " + std::string(asset.path) + " is damaged");
  }
  return out;
}

std::string_view mimeTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (path.size() > ext.size() && path.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

}  // namespace qiro::host
