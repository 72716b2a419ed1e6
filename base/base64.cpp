#include "base/base64.h"

#include <array>

namespace qiro::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kTable = makeTable();

// The text that carries data once the padding rule is applied, or none on a decode error.
std::optional<std::string_view> body(std::string_view text, Padding rule) noexcept {
  std::size_t pads = 0;
  if (rule == Padding::strict || text.size() % 4 == 0) {
    while (pads < 2 && !text.empty() && text.back() == '=') {
      text.remove_suffix(1);
      ++pads;
    }
  }
  const std::size_t rest = text.size() % 4;
  if (rest == 1 || (rule == Padding::strict && pads > (4 - rest) % 4)) return std::nullopt;
  for (char c : text) {
    if (kTable[static_cast<unsigned char>(c)] < 0) return std::nullopt;
  }
  return text;
}

}  // namespace

std::string encode(const std::uint8_t* data, std::size_t size) {
  // Written in place: a vault's ciphertext is 7 MB, and appending a character at a time
  // was a tenth of a save.
  std::string out((size + 2) / 3 * 4, '=');
  char* p = out.data();
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    *p++ = kAlphabet[(v >> 18) & 63];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = kAlphabet[(v >> 6) & 63];
    *p++ = kAlphabet[v & 63];
  }
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    *p++ = kAlphabet[(v >> 18) & 63];
    *p++ = kAlphabet[(v >> 12) & 63];
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    *p++ = kAlphabet[(v >> 18) & 63];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

bool isAlphabetText(std::string_view text) noexcept {
  std::size_t end = text.size();
  std::size_t pads = 0;
  while (end > 0 && text[end - 1] == '=' && pads < 2) {
    --end;
    ++pads;
  }
  if (end == 0) return false;
  for (std::size_t i = 0; i < end; ++i) {
    if (kTable[static_cast<unsigned char>(text[i])] < 0) return false;
  }
  return true;
}

std::optional<std::size_t> decodedSize(std::string_view text, Padding rule) noexcept {
  const auto data = body(text, rule);
  if (!data) return std::nullopt;
  return data->size() * 6 / 8;
}

bool decode(std::string_view text, SecureBytes& out, Padding rule) {
  const auto data = body(text, rule);
  if (!data) return false;
  out.clear();
  out.reserve(data->size() * 6 / 8);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : *data) {
    acc = (acc << 6) | static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(c)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

}  // namespace qiro::base64
