// Reading QR codes: camera frames and image files. Nothing of the vault is touched.
#include <stdexcept>

#include "lib/commands/args.h"
#include "lib/commands/core_time.h"
#include "lib/commands/table.h"
#include "qr/decode.h"
#include "base/base64.h"

namespace qiro::host::commands {

namespace {

constexpr int kMaxFrameHeight = 8192;

int dimension(const nlohmann::json& frame, std::string_view name, int most) {
  const double value = args::number(frame, name);
  if (value < 1 || value > most || value != static_cast<int>(value)) {
    throw std::invalid_argument(std::string(name) + " out of range");
  }
  return static_cast<int>(value);
}

}  // namespace

CommandReply qrDecode(CommandContext&, CommandCall& call) {
  nlohmann::json& frame = call.args["frame"];
  if (!frame.is_object()) throw std::invalid_argument("frame is not an object");
  const int width = dimension(frame, "width", kMaxFrameWidth);
  const int height = dimension(frame, "height", kMaxFrameHeight);
  const std::string luma = args::takeText(frame, "luma");
  SecureBytes bytes;
  if (!base64::decode(luma, bytes)) throw std::invalid_argument("luma is not base64");
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (bytes.size() != pixels) throw std::invalid_argument("luma does not fit the frame");
  std::optional<std::string> text;
  {
    const CoreTimer timer("auth_qr_decode");
    text = decodeQrGrey(bytes, width, height);
  }
  return text ? nlohmann::json(std::move(*text)) : nlohmann::json(nullptr);
}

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
