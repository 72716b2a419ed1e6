#pragma once
// Reading a command's arguments. Every refusal is std::invalid_argument, which reaches the
// page as the empty text: a well-behaved page never sends it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"

namespace qiro::host::args {

// Moves a text argument out of the arguments, so that only one copy remains to wipe.
[[nodiscard]] std::string takeText(nlohmann::json& args, std::string_view name);
// The same for a passphrase: moved into locked memory, the argument's text overwritten.
[[nodiscard]] SecretString takeSecret(nlohmann::json& args, std::string_view name);
[[nodiscard]] bool boolean(const nlohmann::json& args, std::string_view name);
// A finite number.
[[nodiscard]] double number(const nlohmann::json& args, std::string_view name);
[[nodiscard]] const nlohmann::json& object(const nlohmann::json& args, std::string_view name);
[[nodiscard]] std::vector<std::string> texts(nlohmann::json& args, std::string_view name);

}  // namespace qiro::host::args
