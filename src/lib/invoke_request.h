#pragma once
// The page's commands reach the host as request bodies: the page POSTs the JSON text of
// {cmd, args} to norvo://localhost/invoke and reads the reply's JSON text from the response
// (a refusal with a message: status 422, the message as the body). A body crosses from the
// web process as one copy of bytes that the host reads into memory it overwrites; a script
// message becomes strings in this process's script heap, beyond the host's reach until they
// are collected.
#include <optional>
#include <string_view>

#include "lib/page_request.h"

namespace qiro::host {

inline constexpr std::string_view kInvokePath = "/invoke";
inline constexpr std::string_view kInvokeUri = "norvo://localhost/invoke";

namespace invoke_refusals {
inline constexpr PageRefusal kNotFound{404, "Not Found"};
}  // namespace invoke_refusals

// A command's own refusal: the body is its message for the user, or empty.
inline constexpr PageRefusal kCommandRefused{422, "Unprocessable Content"};

// Decides before a byte of the body is read: the caller, POST, and the one address with
// nothing after it. A body over the message limit is the bridge's own refusal, with its
// message for the user.
[[nodiscard]] std::optional<PageRefusal> checkInvokeRequest(const PageRequestFacts& facts);

}  // namespace qiro::host
