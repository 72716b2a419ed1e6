#include "transfer/export_flow.h"

#include "base/secure.h"
#include "transfer/export/aegis_vault.h"

namespace qiro {

std::string plaintextExportFileName(PlaintextFormat format) {
  return "qiro-auth-UNENCRYPTED." + plaintextExport({}, format).extension;
}

std::optional<Download> exportPlaintext(const VaultSession& session, PlaintextFormat format,
                                        bool confirmed, const std::filesystem::path& downloadDir) {
  if (!confirmed) return std::nullopt;
  PlaintextExport built = plaintextExport(session.unlockedVault()->document().entries, format);
  return writeDownload(downloadDir, "qiro-auth-UNENCRYPTED." + built.extension, built.text);
}

std::string aegisExportFileName(std::chrono::system_clock::time_point now) {
  return "qiro-auth-aegis-" + utcDate(now) + ".json";
}

Download exportAegisVault(const VaultSession& session, std::string_view password,
                          const std::filesystem::path& downloadDir) {
  // As for a backup, the rule comes before the vault is looked at.
  aegis_export::checkPassword(password);
  const WipingString text =
      aegis_export::vaultText(session.unlockedVault()->document().entries, password);
  return writeDownload(downloadDir, aegisExportFileName(std::chrono::system_clock::now()),
                       {text.data(), text.size()});
}

}  // namespace qiro
