#include "transfer/protobuf.h"

#include <cmath>

namespace qiro {
namespace {

// Little-endian base 128 in double precision, as the transfer format's reference reader
// does: a value above 2^53 loses its low bits instead of wrapping.
bool readVarint(std::string_view data, std::size_t& pos, double& value) {
  value = 0;
  double scale = 1;
  for (int i = 0; i < 10; ++i) {
    if (pos >= data.size()) return false;
    const auto byte = static_cast<unsigned char>(data[pos++]);
    value += static_cast<double>(byte & 0x7Fu) * scale;
    if ((byte & 0x80u) == 0) return true;
    scale *= 128;
  }
  return false;
}

}  // namespace

std::optional<std::vector<ProtoField>> readProtoFields(std::string_view message) {
  std::vector<ProtoField> fields;
  std::size_t pos = 0;
  while (pos < message.size()) {
    double tag = 0;
    if (!readVarint(message, pos, tag)) return std::nullopt;
    ProtoField field;
    field.number = std::floor(tag / 8);
    field.wireType = static_cast<int>(std::fmod(tag, 8));
    const std::size_t remaining = message.size() - pos;
    switch (field.wireType) {
      case 0:
        if (!readVarint(message, pos, field.varint)) return std::nullopt;
        fields.push_back(field);
        break;
      case 2: {
        double length = 0;
        if (!readVarint(message, pos, length)) return std::nullopt;
        if (length > static_cast<double>(message.size() - pos)) return std::nullopt;
        const auto n = static_cast<std::size_t>(length);
        field.bytes = message.substr(pos, n);
        pos += n;
        fields.push_back(field);
        break;
      }
      case 1:
        if (remaining < 8) return std::nullopt;
        pos += 8;
        break;
      case 5:
        if (remaining < 4) return std::nullopt;
        pos += 4;
        break;
      default:
        return std::nullopt;
    }
  }
  return fields;
}

}  // namespace qiro
