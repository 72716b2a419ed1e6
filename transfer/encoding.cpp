/*
 * Decodes Base64 in the standard and URL alphabets by normalising the characters, checking the
 * padding and then collecting six bits at a time, with nullopt for malformed input.
 */
#include "transfer/encoding.h"

#include <array>
#include <string>

namespace qiro {
namespace {

constexpr std::array<int, 256> base64Values() {
  std::array<int, 256> table{};
  for (auto& v : table) v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64Lenient(std::string_view text) {
  static constexpr auto values = base64Values();
  std::string body(text);
  for (char& c : body) {
    if (c == ' ' || c == '-') c = '+';
    if (c == '_') c = '/';
  }
  std::size_t end = body.size();
  std::size_t padding = 0;
  while (end > 0 && body[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  body.resize(end);
  // Padding is completed to a multiple of four; more than two "=" in all is malformed.
  const std::size_t rest = body.size() % 4;
  // One leftover character carries 6 bits, too few for a byte. Two leftovers allow up to two "=",
  // three allow one and none allows none, so "TQ", "TQ=" and "TQ==" all pass.
  if (rest == 1 || padding > (4 - rest) % 4) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(body.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : body) {
    const int v = values[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // For "TQ", 19 and 16 give 1232 in 12 bits; shifting by 4 yields 77, and the last 4 bits are
    // dropped.
    acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFFu;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFFu));
    }
  }
  return out;
}

}  // namespace qiro
