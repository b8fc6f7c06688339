// What each lens renderer says it can do, checked against what its callers take from it:
// the copy, the highlight, the colour under the cursor and the refresh clock ask these
// fields and never which renderer serves.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/lens_renderer.h"
#include "shell/own_renderer.h"

namespace {

struct NamedRenderer {
  const char* Name;
  const LensRenderer* Table;
};

const NamedRenderer Renderers[] = {{"Magnification API", &MagnificationApiRenderer},
                                   {"stand-in", &StandInRenderer},
                                   {"own, from the screen", &OwnScreenRenderer},
                                   {"own, through the cache", &OwnCacheRenderer}};

TEST(LensRendererCapabilities, AgreeWithWhatTheirCallersRelyOn) {
  for (const NamedRenderer& r : Renderers) {
    const LensRenderer& c = *r.Table;
    // Exact colours replace the control with one of the own class.
    EXPECT_EQ(!c.ServesScreenValues, std::strcmp(c.ControlClass, LENS_OWN_CLASS) == 0) << r.Name;
    // A capture of the lens's place misses a lens left out of captures: the copy must take
    // the renderer's frame, and the cache (filled by captures) is not where it reads.
    if (c.ExcludesItselfFromCapture) {
      EXPECT_TRUE(c.CopyTakesFrame) << r.Name;
      EXPECT_FALSE(c.ReadsThroughCache) << r.Name;
    }
    // A frame to copy is a frame of pixels the program holds, which the highlight needs.
    if (c.CopyTakesFrame) {
      EXPECT_TRUE(c.CanHighlight) << r.Name;
    }
    // The linear-light renderer reads the screen one way or the other.
    if (!c.ServesScreenValues) {
      EXPECT_NE(c.ReadsThroughCache, c.ExcludesItselfFromCapture) << r.Name;
    }
    // The cache is refreshed after messages; a renderer without it waits for the program's
    // clock at the display's rate.
    EXPECT_EQ(c.RefreshesItself, c.ReadsThroughCache) << r.Name;
  }
}

TEST(LensRendererCapabilities, OnlyTheStandInServesScreenValuesFromTheCache) {
  // LensUsesStandIn answers from these two fields.
  for (const NamedRenderer& r : Renderers) {
    const bool standIn = r.Table->ServesScreenValues && r.Table->ReadsThroughCache;
    EXPECT_EQ(standIn, r.Table == &StandInRenderer) << r.Name;
  }
}

}  // namespace
