#pragma once
// Setup links the QR tests carry through images: ordinary ones, labels beyond ASCII (both
// percent-encoded and raw UTF-8), and ones close to what a code can hold.
#include <ostream>
#include <string>
#include <vector>

namespace qiro::test {

struct NamedLink {
  std::string name;
  std::string link;
  friend void PrintTo(const NamedLink& l, std::ostream* os) { *os << l.name; }
};

// The longest text of plain letters a code holds at level M (version 40, byte mode).
inline constexpr std::size_t kByteCapacityM = 2331;

inline std::string paddedLink(std::size_t total, char fill) {
  std::string link = "otpauth://totp/Acme:";
  const std::string tail = "?secret=JBSWY3DPEHPK3PXP&issuer=Acme";
  link.append(total - link.size() - tail.size(), fill);
  return link + tail;
}

inline std::vector<NamedLink> roundTripLinks() {
  return {
      {"Totp",
       "otpauth://totp/ACME%20Co:john.doe%40example.com?secret=JBSWY3DPEHPK3PXP"
       "&issuer=ACME%20Co&algorithm=SHA1&digits=6&period=30"},
      {"HotpWithCounter",
       "otpauth://hotp/Bank:alice?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
       "&issuer=Bank&algorithm=SHA256&digits=8&counter=4294967296"},
      {"Steam",
       "otpauth://totp/Steam:gaben?secret=STK7746GVMCHMNH5FBIAQXGPV3I7ZHRG"
       "&issuer=Steam&digits=5&encoder=steam"},
      {"PercentEncodedUmlauts",
       "otpauth://totp/B%C3%A4ckerei%20M%C3%BCller:j%C3%B6rg"
       "?secret=JBSWY3DPEHPK3PXP&issuer=B%C3%A4ckerei%20M%C3%BCller"},
      {"RawUtf8Label", "otpauth://totp/Bäckerei Müller:jörg@straße.de?secret=JBSWY3DPEHPK3PXP"},
      {"RawCjkAndEmoji", "otpauth://totp/例え株式会社:山田🔐?secret=JBSWY3DPEHPK3PXP"},
      {"GoogleMigration",
       "otpauth-migration://offline?data=CjEKCkhlbGxvId6tvu8SGGpvaG4uZG9lQGV4YW1wbGUuY29tGgdF"
       "eGFtcGxlIAEoATACEAEYASAA"},
      // Long labels. At 280 pixels a module of these versions is 1 or 2 pixels wide, and
      // the decoder reads some such versions but not others: these lengths are ones it
      // reads. Ordinary links give modules of 4 pixels or more.
      {"LongLabel", paddedLink(1100, 'x')},
      {"DigitsBeyondByteCapacity", paddedLink(3100, '7')},
      {"NearNumericCapacity", paddedLink(4600, '7')},
  };
}

}  // namespace qiro::test
