// readQrImage on arbitrary bytes: every outcome is a text or a UserError; anything else
// (a crash, a sanitizer report, another exception, a runaway allocation) is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/user_error.h"
#include "qr/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)qiro::readQrImage(std::span<const std::uint8_t>(data, size));
  } catch (const qiro::UserError&) {
  }
  return 0;
}
