#include "lib/compositing.h"

#include <gtest/gtest.h>

namespace qiro::host {
namespace {

TEST(Drawing, PlainWhereGlRunsOnTheCpu) {
  struct Case {
    const char* name;
    GlMachine machine;
    Drawing drawing;
  };
  const Case cases[] = {
      {"no render node", {}, Drawing::plain},
      {"a GPU", {"", "", "", {"i915"}}, Drawing::webkit_default},
      {"a GPU beside a GEM-only node", {"", "", "", {"vgem", "amdgpu"}}, Drawing::webkit_default},
      {"only a GEM-only node", {"", "", "", {"vgem"}}, Drawing::plain},
      {"a node whose driver is unknown", {"", "", "", {"unknown"}}, Drawing::webkit_default},
      {"software asked for", {"1", "", "", {"i915"}}, Drawing::plain},
      {"software asked for by word", {"true", "", "", {"i915"}}, Drawing::plain},
      {"software turned off", {"0", "", "", {"i915"}}, Drawing::webkit_default},
      {"software turned off by word", {"false", "", "", {"i915"}}, Drawing::webkit_default},
      {"llvmpipe", {"", "llvmpipe", "", {"i915"}}, Drawing::plain},
      {"softpipe", {"", "softpipe", "", {"nouveau"}}, Drawing::plain},
      {"a hardware gallium driver", {"", "radeonsi", "", {"amdgpu"}}, Drawing::webkit_default},
      {"swrast by the loader", {"", "", "swrast", {"i915"}}, Drawing::plain},
      {"kms_swrast by the loader", {"", "", "kms_swrast", {"i915"}}, Drawing::plain},
  };
  for (const Case& c : cases) EXPECT_EQ(drawingFor(c.machine), c.drawing) << c.name;
}

TEST(Drawing, ForcedOnlyByItsNames) {
  EXPECT_EQ(forcedDrawing("plain", Drawing::webkit_default), Drawing::plain);
  EXPECT_EQ(forcedDrawing("composited", Drawing::plain), Drawing::composited);
  for (const char* name : {"", "PLAIN", "gpu", "never"}) {
    EXPECT_EQ(forcedDrawing(name, Drawing::plain), Drawing::plain) << name;
  }
}

}  // namespace
}  // namespace qiro::host
