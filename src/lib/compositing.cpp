#include "lib/compositing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qiro::host {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool isSoftwareDriver(std::string_view name) {
  // Mesa's CPU rasterisers, and the kernel's GEM-only node that has no GPU behind it.
  constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast",
                                                      "kms_swrast", "vgem"};
  return std::find(kSoftware.begin(), kSoftware.end(), name) != kSoftware.end();
}

}  // namespace

Drawing drawingFor(const GlMachine& machine) {
  // Mesa reads any value but "0" and "false" as true.
  const std::string& soft = machine.always_software;
  if (!soft.empty() && soft != "0" && soft != "false") return Drawing::plain;
  if (isSoftwareDriver(machine.gallium_driver) || isSoftwareDriver(machine.loader_override)) {
    return Drawing::plain;
  }
  const auto& drivers = machine.render_node_drivers;
  if (std::all_of(drivers.begin(), drivers.end(), isSoftwareDriver)) return Drawing::plain;
  return Drawing::webkit_default;
}

GlMachine thisMachine() {
  GlMachine machine{environment("LIBGL_ALWAYS_SOFTWARE"),
                    environment("GALLIUM_DRIVER"),
                    environment("MESA_LOADER_DRIVER_OVERRIDE"),
                    {}};
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    const std::string node = it->path().filename().string();
    if (!node.starts_with("renderD")) continue;
    const fs::path driver =
        fs::read_symlink(fs::path("/sys/class/drm") / node / "device" / "driver", error);
    // A node whose driver cannot be read is counted as a GPU: WebKit's default is kept.
    machine.render_node_drivers.push_back(error ? std::string("unknown")
                                                : driver.filename().string());
    error.clear();
  }
  return machine;
}

Drawing forcedDrawing(std::string_view name, Drawing otherwise) {
  if (name == "plain") return Drawing::plain;
  if (name == "composited") return Drawing::composited;
  return otherwise;
}

}  // namespace qiro::host
