// The core's decode of one grey camera frame, timed alone for bench/camera_frame.mjs:
//   qr_frame_decode FRAME WIDTH HEIGHT RUNS
// FRAME holds one grey byte a pixel, as the page sends it. Prints the median in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qr/decode.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qr_frame_decode FRAME WIDTH HEIGHT RUNS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> frame((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const int width = std::stoi(argv[2]);
  const int height = std::stoi(argv[3]);
  const int runs = std::stoi(argv[4]);
  if (width <= 0 || height <= 0 || runs <= 0 ||
      frame.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    std::fprintf(stderr, "the frame does not fit %d x %d\n", width, height);
    return 2;
  }
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    std::vector<std::uint8_t> grey = frame;  // the decoder inverts it in place
    const auto start = std::chrono::steady_clock::now();
    const auto text = qiro::decodeQrGrey(grey, width, height);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    if (text) std::fprintf(stderr, "a code was found: %zu characters\n", text->size());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  std::printf("%.3f\n", times[static_cast<std::size_t>(runs / 2)]);
  return 0;
}
