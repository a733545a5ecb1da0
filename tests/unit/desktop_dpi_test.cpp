// The dpi a desktop names for its programs, read from what other programs put on the display:
// the resources' Xft.dpi, and the one rule between it, the settings manager's and the screen's.
#include "desktop_dpi.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvenar::fltk {
namespace {

TEST(XftDpiResource, TheResourceWhereTheStringNamesOne) {
  EXPECT_EQ(xft_dpi_resource("Xft.antialias:\t1\nXft.dpi:\t144\n"), 144.0);
  EXPECT_EQ(xft_dpi_resource("Xft.dpi: 120.5"), 120.5);
  EXPECT_FALSE(xft_dpi_resource("Xft.antialias:\t1\n"));
  EXPECT_FALSE(xft_dpi_resource(""));
  EXPECT_FALSE(xft_dpi_resource(nullptr));
}

// One rule at start and on every change: the manager, else the resources, else the screen; a
// value is passed on as named, for the form to take or refuse.
TEST(DesktopDpi, TheManagerWinsThenTheResourcesThenTheScreen) {
  struct Case {
    std::optional<double> manager;
    std::optional<double> resources;
    double expected = 0;
  };
  const Case cases[] = {
      {144.0, std::nullopt, 144.0},       {144.0, 120.0, 144.0}, {std::nullopt, 120.0, 120.0},
      {std::nullopt, std::nullopt, 96.0}, {23.0, 120.0, 23.0},   {std::nullopt, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktop_dots_per_inch(c.manager, c.resources, 96.0), c.expected)
        << c.manager.value_or(-1) << ", " << c.resources.value_or(-1);
  }
}

}  // namespace
}  // namespace tolvenar::fltk
