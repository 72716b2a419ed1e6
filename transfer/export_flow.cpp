#include "transfer/export_flow.h"

#include "base/secure.h"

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

}  // namespace qiro
