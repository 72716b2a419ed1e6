// Reading QR codes in image files (camera frames come by their own address,
// lib/frame_request.h). Nothing of the vault is touched.
#include <stdexcept>

#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "qr/decode.h"
#include "base/base64.h"

namespace qiro::host::commands {

CommandReply qrImage(CommandContext&, CommandCall& call) {
  const std::string data = args::takeText(call.args, "data");
  // The limit holds before anything is decoded, by the size the text stands for.
  const auto size = base64::decodedSize(data);
  if (size && *size > kMaxImageFileBytes) throw UserError(qr_messages::kFileTooLarge);
  SecureBytes bytes;
  if (!size || !base64::decode(data, bytes)) throw std::invalid_argument("data is not base64");
  return nlohmann::json(readQrImage(bytes));
}

}  // namespace qiro::host::commands
