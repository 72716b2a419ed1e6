#pragma once
// Assembly of the title-bar script that the host injects at every document start.
#include <string>
#include <string_view>

namespace qiro::host {

// The text of titlebar.js with `app_name` written as a JSON string literal where the mount
// call takes it. Built once at start-up.
[[nodiscard]] std::string titlebarInitScript(std::string_view app_name);

// The raw script with its name placeholder, as compiled in.
[[nodiscard]] std::string_view titlebarScriptSource();

}  // namespace qiro::host
