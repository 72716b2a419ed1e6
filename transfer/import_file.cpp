#include "transfer/import_file.h"

#include "base/regular_file.h"
#include "base/text.h"
#include "base/user_error.h"
#include "transfer/import.h"
#include "transfer/import/encrypted.h"

namespace qiro {

WipingString readImportFile(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = readRegularFile(file, kMaxImportLength);
  } catch (const FileReadError& e) {
    if (e.kind() == FileReadError::Kind::NotRegular) {
      throw UserError(import_messages::kNotRegularFile);
    }
    if (e.kind() == FileReadError::Kind::TooLarge) throw UserError(import_messages::kTooLarge);
    throw;
  }
  const ScopedWipe wipe(bytes);
  if (binaryEncryptedFormat(bytes)) return {bytes.data(), bytes.size()};
  WipingString text;
  appendValidUtf8(text, bytes);
  return text;
}

}  // namespace qiro
