#include "transfer/import/fields.h"

#include <cmath>

#include "base/base64.h"
#include "base/json_input.h"
#include "base/text.h"
#include "base/user_error.h"
#include "transfer/import.h"
#include "transfer/import/messages.h"

namespace qiro::encrypted_fields {

void damaged() { throw UserError(encrypted_messages::kDamaged); }

nlohmann::json parse(std::string_view text) {
  nlohmann::json value = parseBoundedJson(text, import_messages::kTooDeep);
  if (value.is_discarded() || !value.is_object()) damaged();
  return value;
}

const nlohmann::json& member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) damaged();
  const auto it = object.find(name);
  if (it == object.end()) damaged();
  return *it;
}

std::string_view text(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json& value = member(object, name);
  if (!value.is_string()) damaged();
  return jsonText(value);
}

std::uint64_t count(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json& value = member(object, name);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d >= 0 && d < 1.8e19 && d == std::floor(d)) return static_cast<std::uint64_t>(d);
  }
  damaged();
}

std::optional<SecureBytes> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  SecureBytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

SecureBytes hex(const nlohmann::json& object, std::string_view name, std::size_t size) {
  auto bytes = fromHex(text(object, name));
  if (!bytes || (size != 0 && bytes->size() != size)) damaged();
  return std::move(*bytes);
}

SecureBytes base64(std::string_view text) {
  SecureBytes out;
  if (!base64::decode(text, out, base64::Padding::strict)) damaged();
  return out;
}

WipingString plainText(const SecureBytes& bytes, std::string_view before, std::string_view after) {
  WipingString out;
  out.reserve(before.size() + bytes.size() + after.size());
  out.append(before.data(), before.size());
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  out.append(after.data(), after.size());
  return out;
}

}  // namespace qiro::encrypted_fields
