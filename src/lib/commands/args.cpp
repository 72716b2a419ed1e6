#include "lib/commands/args.h"

#include <cmath>
#include <stdexcept>

#include "base/secure.h"

namespace qiro::host::args {
namespace {

// Through the object's own map: nlohmann's iterators trip the compiler's null checks.
nlohmann::json& member(nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) throw std::invalid_argument("arguments are not an object");
  auto& members = args.get_ref<nlohmann::json::object_t&>();
  const auto it = members.find(std::string(name));
  if (it == members.end()) throw std::invalid_argument("missing " + std::string(name));
  return it->second;
}

const nlohmann::json& member(const nlohmann::json& args, std::string_view name) {
  return member(const_cast<nlohmann::json&>(args), name);  // only read
}

[[noreturn]] void mistyped(std::string_view name, const char* kind) {
  throw std::invalid_argument(std::string(name) + " is not " + kind);
}

}  // namespace

std::string takeText(nlohmann::json& args, std::string_view name) {
  auto& value = member(args, name);
  if (!value.is_string()) mistyped(name, "a text");
  std::string text;
  text.swap(value.get_ref<std::string&>());
  return text;
}

SecretString takeSecret(nlohmann::json& args, std::string_view name) {
  std::string text = takeText(args, name);
  const ScopedWipe wipe(text);
  return SecretString(text);
}

bool boolean(const nlohmann::json& args, std::string_view name) {
  const auto& value = member(args, name);
  if (!value.is_boolean()) mistyped(name, "a boolean");
  return value.get<bool>();
}

double number(const nlohmann::json& args, std::string_view name) {
  const auto& value = member(args, name);
  if (!value.is_number()) mistyped(name, "a number");
  const double n = value.get<double>();
  if (!std::isfinite(n)) mistyped(name, "finite");
  return n;
}

const nlohmann::json& object(const nlohmann::json& args, std::string_view name) {
  const auto& value = member(args, name);
  if (!value.is_object()) mistyped(name, "an object");
  return value;
}

std::vector<std::string> texts(nlohmann::json& args, std::string_view name) {
  auto& list = member(args, name);
  if (!list.is_array()) mistyped(name, "a list");
  auto& items = list.get_ref<nlohmann::json::array_t&>();
  std::vector<std::string> out;
  out.reserve(items.size());
  for (auto& item : items) {
    if (!item.is_string()) mistyped(name, "a list of texts");
    out.push_back(std::move(item.get_ref<std::string&>()));
  }
  return out;
}

}  // namespace qiro::host::args
