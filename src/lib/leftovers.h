#pragma once
// What the web view leaves on disk that the program must clear away itself.

namespace qiro::host {

// WebKit's sandbox writes an instance folder `.flatpak/webkit-<pid>-<n>` for every launch into
// the user's runtime dir, which without XDG_RUNTIME_DIR is the cache dir, and never removes
// it. Called once the windows are gone: removes this process's folders (and `.flatpak` when
// that leaves it empty).
void removeSandboxLeftovers() noexcept;

}  // namespace qiro::host
