#pragma once
// A reader of the Protocol Buffers wire format, enough for Google Authenticator's transfer
// payload: no schema, just the fields in the order they stand.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro {

struct ProtoField {
  double number = 0;       // tag / 8, rounded down
  int wireType = 0;        // 0 (varint) or 2 (length-delimited); 1 and 5 are skipped
  double varint = 0;       // wire type 0; exact up to 2^53
  std::string_view bytes;  // wire type 2; points into the message's bytes
};

// Every varint and length-delimited field, in order. Nothing when a varint runs out or has
// ten continuation bits, when a length or a fixed-size value runs past the end, or when a
// group wire type (3, 4) or an unknown one (6, 7) appears.
std::optional<std::vector<ProtoField>> readProtoFields(std::string_view message);

}  // namespace qiro
