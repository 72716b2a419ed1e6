// Reading QR codes in image files, on the screen and on the clipboard (camera frames come by
// their own address, lib/frame_request.h). Nothing of the vault is touched.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "lib/commands/args.h"
#include "lib/commands/table.h"
#include "qr/decode.h"
#include "qr/screen_image.h"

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

namespace {

Picture& loaded(CommandCall& call) {
  if (!call.picture) throw std::logic_error("a picture command without its picture");
  Picture& picture = *call.picture;
  if (picture.load) std::exchange(picture.load, nullptr)(picture);
  return picture;
}

}  // namespace

CommandReply screenQr(CommandContext&, CommandCall& call) {
  Picture& picture = loaded(call);
  std::vector<std::string> texts;
  if (!picture.pixels.empty()) {
    picture.layout.data = picture.pixels;
    texts = decodeScreenQr(picture.layout);
    if (texts.empty()) throw UserError(qr_messages::kNoCode);
  } else {
    texts = readQrImageCodes(picture.file);
  }
  nlohmann::json codes = nlohmann::json::array();
  for (std::string& text : texts) codes.push_back(std::move(text));
  return codes;
}

CommandReply pasteQr(CommandContext&, CommandCall& call) {
  return nlohmann::json(readQrImage(loaded(call).file));
}

}  // namespace qiro::host::commands
