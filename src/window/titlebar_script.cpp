#include "window/titlebar_script.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace qiro::host {

namespace {
constexpr std::string_view kPlaceholder = "/*@NORVO_APP_NAME@*/";
}

std::string titlebarInitScript(std::string_view app_name) {
  const std::string_view source = titlebarScriptSource();
  const auto at = source.find(kPlaceholder);
  if (at == std::string_view::npos) throw std::logic_error("title-bar script has no name slot");
  // ASCII-only JSON: a valid script literal whatever the name holds (quotes, U+2028).
  const std::string literal = nlohmann::json(std::string(app_name))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string script;
  script.reserve(source.size() + literal.size());
  script.append(source.substr(0, at));
  script.append(literal);
  script.append(source.substr(at + kPlaceholder.size()));
  return script;
}

}  // namespace qiro::host
