#pragma once
// How the web view draws, chosen once, before its first frame. WebKit does not keep
// repainting scrolls when a running page is switched from plain painting to the compositor,
// so the choice is never changed afterwards.
#include <string>
#include <string_view>
#include <vector>

namespace qiro::host {

enum class Drawing {
  webkit_default,  // WebKit's own policy: the compositor, on the GPU
  plain,           // no compositor: its GL would run on the CPU (llvmpipe, softpipe)
  composited,      // the compositor whatever the GL (test builds only)
};

// What decides where Mesa runs GL: its environment overrides and the kernel drivers of the
// DRM render nodes (/dev/dri/renderD*).
struct GlMachine {
  std::string always_software;  // LIBGL_ALWAYS_SOFTWARE
  std::string gallium_driver;   // GALLIUM_DRIVER
  std::string loader_override;  // MESA_LOADER_DRIVER_OVERRIDE
  std::vector<std::string> render_node_drivers;
};

[[nodiscard]] Drawing drawingFor(const GlMachine& machine);

// This machine's GL, read without opening any device: a few stat calls, nothing printed.
[[nodiscard]] GlMachine thisMachine();

// A test build's forced mode by name ("plain", "composited"); `otherwise` for anything else.
[[nodiscard]] Drawing forcedDrawing(std::string_view name, Drawing otherwise);

}  // namespace qiro::host
