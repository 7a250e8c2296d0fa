// The main window's size and place from logical sizes, the monitor's DPI and its work area.
#include "backends/windows/shell/window_geometry.h"

#include <gtest/gtest.h>

namespace velumo::platform::win_shell {
namespace {

TEST(PhysicalPixels, ScaleByTheMonitorsDpiRoundingToTheNearest) {
  struct Case {
    int logical;
    unsigned dpi;
    int physical;
  };
  // clang-format off
  const Case cases[] = {
      {980, 96, 980}, {720, 96, 720},
      {980, 120, 1225}, {980, 144, 1470}, {720, 144, 1080}, {980, 192, 1960},
      {979, 120, 1224},  // 1223.75
      {981, 120, 1226},  // 1226.25
      {1, 144, 2},       // 1.5 rounds up, as MulDiv does
      {0, 144, 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(physical_pixels(c.logical, c.dpi), c.physical) << c.logical << "@" << c.dpi;
}

TEST(OuterSize, IsTheScaledClientAreaInsideTheFrame) {
  const FrameInsets frame{8, 31, 8, 8};
  EXPECT_EQ(outer_size({980, 720}, 96, frame), (Size{996, 759}));
  EXPECT_EQ(outer_size({720, 560}, 144, frame), (Size{1096, 879}));
}

TEST(Centred, SitsInTheMiddleOfTheWorkAreaAndKeepsTheTitleBarReachable) {
  struct Case {
    Size outer;
    Box work_area;
    Box placed;
  };
  const Case cases[] = {
      {{996, 759}, {0, 0, 1920, 1040}, {462, 140, 1458, 899}},
      // A task bar on the left: the work area starts at 48.
      {{996, 759}, {48, 0, 1920, 1080}, {486, 160, 1482, 919}},
      // A second monitor left of the primary one has negative coordinates.
      {{100, 100}, {-1280, 0, 0, 1024}, {-690, 462, -590, 562}},
      // Larger than the work area: the top left corner stays in it.
      {{1500, 1200}, {0, 0, 1280, 1024}, {0, 0, 1500, 1200}},
      {{1500, 500}, {0, 0, 1280, 1024}, {0, 262, 1500, 762}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(centred(c.outer, c.work_area), c.placed) << c.outer.width << "x" << c.outer.height;
}

}  // namespace
}  // namespace velumo::platform::win_shell
