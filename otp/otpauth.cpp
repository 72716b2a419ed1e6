#include "otp/otpauth.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "base/user_error.h"
#include "otp/base32.h"
#include "otp/messages.h"

namespace qiro {
namespace {

namespace msg = otp_messages;

constexpr std::size_t kMaxLinkLength = 2048;  // UTF-16 code units, after trimming

template <class T>
CheckResult<T> failWith(const char* message) {
  return CheckResult<T>::fail(message);
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

// WHATWG percent-decode: sequences that are not "%" + two hex digits stay as written.
std::string percentDecodeLenient(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hexValue(in[i + 1]);
      const int lo = hexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The WHATWG application/x-www-form-urlencoded parser.
QueryPairs parseFormUrlencoded(std::string_view query) {
  QueryPairs pairs;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    const std::string_view sequence = query.substr(start, amp - start);
    start = amp + 1;
    if (sequence.empty()) continue;
    const std::size_t eq = sequence.find('=');
    std::string name(sequence.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1));
    for (char& c : name)
      if (c == '+') c = ' ';
    for (char& c : value)
      if (c == '+') c = ' ';
    pairs.emplace_back(toValidUtf8(percentDecodeLenient(name)),
                       toValidUtf8(percentDecodeLenient(value)));
  }
  return pairs;
}

std::optional<std::string_view> firstValue(const QueryPairs& pairs, std::string_view name) {
  for (const auto& [n, v] : pairs) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

bool isWholeIn(std::optional<double> v, double low, double high) {
  return v && std::isfinite(*v) && std::floor(*v) == *v && *v >= low && *v <= high;
}

// Decimal numbers are converted in the C locale, whatever locale the program runs in.
double decimalToDouble(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, cLocale);
}

CheckResult<OtpLink> readLink(std::string_view raw) {
  const std::string text = trimUnicodeSpace(raw);
  if (utf16Length(text) > kMaxLinkLength) return failWith<OtpLink>(msg::kLinkTooLong);

  constexpr std::string_view kScheme = "otpauth://";
  if (!startsWithIgnoringAsciiCase(text, kScheme)) return failWith<OtpLink>(msg::kNotOtp);
  std::string_view rest = std::string_view(text).substr(kScheme.size());
  EntryType type;
  if (startsWithIgnoringAsciiCase(rest, "totp/")) {
    type = EntryType::Totp;
  } else if (startsWithIgnoringAsciiCase(rest, "hotp/")) {
    type = EntryType::Hotp;
  } else {
    return failWith<OtpLink>(msg::kNotOtp);
  }
  rest.remove_prefix(5);
  if (rest.find('#') != std::string_view::npos) return failWith<OtpLink>(msg::kNotOtp);
  const std::size_t question = rest.find('?');
  const std::string_view rawLabel = rest.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);

  const auto label = percentDecode(rawLabel);
  if (!label) return failWith<OtpLink>(msg::kNotOtp);

  const QueryPairs params = parseFormUrlencoded(query);
  auto secret = checkSecret(firstValue(params, "secret").value_or(""));
  if (!secret.ok) return CheckResult<OtpLink>::fail(std::move(secret.why));

  const auto codeParams = checkCodeParams(
      firstValue(params, "algorithm"), firstValue(params, "digits"), firstValue(params, "period"));
  if (!codeParams.ok) return CheckResult<OtpLink>::fail(codeParams.why);

  std::int64_t counter = 0;
  if (type == EntryType::Hotp) {
    const auto value = readLinkNumber(firstValue(params, "counter").value_or(""));
    if (!isWholeIn(value, 0, static_cast<double>(kMaxWhole))) {
      return failWith<OtpLink>(msg::kCounter);
    }
    counter = static_cast<std::int64_t>(*value);
  }

  const std::size_t colon = label->find(':');
  const std::string labelIssuer =
      colon == std::string::npos ? std::string() : trimUnicodeSpace(label->substr(0, colon));
  const std::string account =
      trimUnicodeSpace(colon == std::string::npos ? std::string_view(*label)
                                                  : std::string_view(*label).substr(colon + 1));
  const std::string issuerParam = trimUnicodeSpace(firstValue(params, "issuer").value_or(""));

  OtpLink link;
  link.issuer = issuerParam.empty() ? labelIssuer : issuerParam;
  link.account = account;
  link.secret = std::move(secret.payload);
  link.code = codeParams.payload;
  link.code.type = type;
  link.code.counter = counter;
  if (!issuerParam.empty() && !labelIssuer.empty() && issuerParam != labelIssuer) {
    link.note = msg::issuerMismatch(labelIssuer, issuerParam);
  }
  if (const auto encoder = firstValue(params, "encoder")) link.encoder = std::string(*encoder);
  return CheckResult<OtpLink>::pass(std::move(link));
}

// Label: everything but A–Z a–z 0–9 - _ . ! ~ * ' ( ) is percent-encoded.
bool labelUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// Query: the application/x-www-form-urlencoded byte serialiser.
bool formUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c == '*' || c == '-' || c == '.' || c == '_';
}

void appendPercent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

std::string encodeLabel(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (labelUnreserved(c))
      out.push_back(ch);
    else
      appendPercent(out, c);
  }
  return out;
}

std::string encodeForm(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ')
      out.push_back('+');
    else if (formUnreserved(c))
      out.push_back(ch);
    else
      appendPercent(out, c);
  }
  return out;
}

}  // namespace

std::optional<double> readLinkNumber(std::string_view raw) {
  const std::string s = trimUnicodeSpace(raw);
  if (s.empty()) return 0.0;

  if (s.size() > 2 && s[0] == '0') {
    int base = 0;
    switch (s[1]) {
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'o':
      case 'O':
        base = 8;
        break;
      case 'b':
      case 'B':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 0) {
      double value = 0;
      for (std::size_t i = 2; i < s.size(); ++i) {
        const int d = hexValue(s[i]);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
      }
      return value;
    }
  }

  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (s.compare(i, std::string::npos, "Infinity") == 0) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  const auto isDigit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  const std::size_t numberStart = i;
  std::size_t intDigits = 0;
  std::size_t fracDigits = 0;
  while (isDigit(i)) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (isDigit(i)) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!isDigit(i)) return std::nullopt;
    while (isDigit(i)) ++i;
  }
  if (i != s.size()) return std::nullopt;
  const double magnitude = decimalToDouble(s.substr(numberStart));
  return negative ? -magnitude : magnitude;
}

CheckResult<CodeParams> checkCodeParams(std::optional<std::string_view> algorithm,
                                        std::optional<std::string_view> digits,
                                        std::optional<std::string_view> period) {
  std::string name = upperCaseFull(algorithm.value_or("SHA1"));
  if (const auto dash = name.find('-'); dash != std::string::npos) name.erase(dash, 1);
  if (name == "MD5") return failWith<CodeParams>(msg::kMd5);
  const auto parsedAlgorithm = entryAlgorithmFromString(name);
  if (!parsedAlgorithm) return failWith<CodeParams>(msg::kAlgorithm);

  const auto d = digits ? readLinkNumber(*digits) : std::optional<double>(6);
  if (!isWholeIn(d, 5, 10)) return failWith<CodeParams>(msg::kDigits);
  const auto p = period ? readLinkNumber(*period) : std::optional<double>(30);
  if (!isWholeIn(p, 1, 86400)) return failWith<CodeParams>(msg::kPeriod);

  CodeParams checked;
  checked.algorithm = *parsedAlgorithm;
  checked.digits = static_cast<int>(*d);
  checked.period = static_cast<int>(*p);
  return CheckResult<CodeParams>::pass(checked);
}

CheckResult<OtpLink> parseOtpauthLink(std::string_view text) { return readLink(text); }

OtpLink readSetupLink(std::string_view text) {
  // Pasted links often carry a stray space or line break; it is not part of the key.
  const std::string trimmed = trimUnicodeSpace(text);
  constexpr std::string_view kSteam = "steam://";
  if (std::string_view(trimmed).starts_with(kSteam)) {
    OtpLink link;
    link.secret = canonicalSecret(std::string_view(trimmed).substr(kSteam.size()));
    link.code.type = EntryType::Steam;
    return link;
  }
  auto read = readLink(trimmed);
  if (!read.ok) throw UserError(read.why);
  if (read.payload.encoder == "steam") {
    // A Steam code has no counter; an hotp link's would be kept but never written back.
    read.payload.code.type = EntryType::Steam;
    read.payload.code.counter = 0;
  }
  return std::move(read.payload);
}

std::string writeOtpauthLink(const OtpLink& fields) {
  if (!isStrictUtf8(fields.issuer) || !isStrictUtf8(fields.account)) {
    throw UserError(msg::kUnwritableLabel);
  }
  const CodeParams& code = fields.code;
  const std::string label =
      fields.issuer.empty() ? fields.account : fields.issuer + ":" + fields.account;
  std::string link = "otpauth://";
  link += code.type == EntryType::Hotp ? "hotp" : "totp";
  link += '/';
  link += encodeLabel(label);
  link += "?secret=" + encodeForm(fields.secret);
  link += "&issuer=" + encodeForm(fields.issuer);
  link += "&algorithm=" + encodeForm(toString(code.algorithm));
  link += "&digits=" + std::to_string(code.digits);
  link += "&period=" + std::to_string(code.period);
  if (code.type == EntryType::Hotp) link += "&counter=" + std::to_string(code.counter);
  if (code.type == EntryType::Steam) link += "&encoder=steam";
  return link;
}

}  // namespace qiro
