#pragma once
// The step every encrypted export shares: the kind is recognised from the text alone, the
// password opens it into the plain text its app's plain reader reads, and nothing of it is
// read before the cipher has authenticated it.
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "base/user_error.h"

namespace qiro {

enum class EncryptedFormat { Aegis, Bitwarden, Ente, Stratum };

// How the text an export opens into is read: as a JSON export or as setup links.
enum class PlainForm { Json, Links };
[[nodiscard]] PlainForm plainForm(EncryptedFormat format);

// The format of an export that is binary, recognised from its first bytes; none for text.
[[nodiscard]] std::optional<EncryptedFormat> binaryEncryptedFormat(std::string_view bytes);

// The app's name as users know it ("Aegis").
[[nodiscard]] std::string_view appName(EncryptedFormat format);

// Thrown by the import readers for an export they recognise as encrypted with a password;
// its message is the prompt for that password.
class EncryptedExport : public UserError {
 public:
  explicit EncryptedExport(EncryptedFormat format);
  [[nodiscard]] EncryptedFormat format() const noexcept { return format_; }

 private:
  EncryptedFormat format_;
};

// Throws, before any key is derived, what openEncryptedExport would throw for a broken
// structure, an unknown version or costs past the bounds: only an export that may open is
// worth asking a password for.
void checkEncryptedExport(EncryptedFormat format, std::string_view text);

// The export opened with `password`, as the plain text the import readers read (wiped when
// freed). Throws UserError: "Wrong password, or the export is damaged.", "This export is
// damaged.", "This {app} export version is not supported." and "This export asks for more
// work to decrypt than Qiro Auth allows."
[[nodiscard]] WipingString openEncryptedExport(EncryptedFormat format, std::string_view text,
                                               std::string_view password);

}  // namespace qiro
