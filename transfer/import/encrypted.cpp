#include "transfer/import/encrypted.h"

#include "transfer/import/aegis.h"
#include "transfer/import/bitwarden.h"
#include "transfer/import/ente.h"
#include "transfer/import/messages.h"
#include "transfer/import/stratum_backup.h"

namespace qiro {

std::string_view appName(EncryptedFormat format) {
  switch (format) {
    case EncryptedFormat::Aegis:
      return "Aegis";
    case EncryptedFormat::Bitwarden:
      return "Bitwarden";
    case EncryptedFormat::Ente:
      return "Ente Auth";
    case EncryptedFormat::Stratum:
      return "Stratum";
  }
  return {};
}

std::optional<EncryptedFormat> binaryEncryptedFormat(std::string_view bytes) {
  if (stratum_backup::isEncryptedBackup(bytes)) return EncryptedFormat::Stratum;
  return std::nullopt;
}

EncryptedExport::EncryptedExport(EncryptedFormat format)
    : UserError(encrypted_messages::prompt(appName(format))), format_(format) {}

PlainForm plainForm(EncryptedFormat format) {
  return format == EncryptedFormat::Ente ? PlainForm::Links : PlainForm::Json;
}

void checkEncryptedExport(EncryptedFormat format, std::string_view text) {
  switch (format) {
    case EncryptedFormat::Aegis:
      return aegis::checkVault(text);
    case EncryptedFormat::Bitwarden:
      return bitwarden::checkExport(text);
    case EncryptedFormat::Ente:
      return ente::checkExport(text);
    case EncryptedFormat::Stratum:
      return stratum_backup::checkBackup(text);
  }
}

WipingString openEncryptedExport(EncryptedFormat format, std::string_view text,
                                 std::string_view password) {
  switch (format) {
    case EncryptedFormat::Aegis:
      return aegis::openVault(text, password);
    case EncryptedFormat::Bitwarden:
      return bitwarden::openExport(text, password);
    case EncryptedFormat::Ente:
      return ente::openExport(text, password);
    case EncryptedFormat::Stratum:
      return stratum_backup::openBackup(text, password);
  }
  throw std::logic_error("unknown encrypted format");
}

}  // namespace qiro
