#include "transfer/import_text.h"

#include "base/text.h"

namespace qiro {

std::string previewSummary(const ImportPreview& preview) {
  return std::to_string(preview.accounts.size()) + " accounts ready · " +
         std::to_string(preview.duplicates) + " duplicates skipped";
}

std::string previewLine(const ImportPreviewLine& line) {
  return (line.issuer.empty() ? std::string("Account") : line.issuer) + " " + line.account + " · " +
         upperCaseFull(toString(line.type));
}

}  // namespace qiro
