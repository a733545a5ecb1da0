// Element access, the live properties and the areas a presentation must repaint.
#include "runtime/form.h"
#include "runtime/runtime_error.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvenar {
namespace {

using testing::make_form1;

int error_number_of(auto&& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.number();
  }
  return 0;
}

TEST(ElementAccess, StartsWithTheDescribedLiveProperties) {
  Form form = make_form1();
  EXPECT_EQ(form.element("Image1").top(), 120.0F);
  EXPECT_TRUE(form.element("Image1").visible());
  EXPECT_FALSE(form.element("Label1").visible());
  EXPECT_TRUE(form.take_damage().empty());
}

TEST(ElementAccess, ReturnsTheSameElementEachTime) {
  Form form = make_form1();
  form.element("Image1").set_top(-80.0F);
  EXPECT_EQ(&form.element("Image1"), &form.element("Image1"));
  EXPECT_EQ(form.element("Image1").top(), -80.0F);
}

TEST(ElementAccess, FailuresAreRuntimeErrorsNotCrashes) {
  Form form = make_form1();
  EXPECT_EQ(error_number_of([&] { form.element("Image2"); }), 424);
  EXPECT_EQ(error_number_of([&] { form.element(""); }), 424);
  EXPECT_EQ(error_number_of([&] { form.element("image1"); }), 424);  // names are exact
  EXPECT_EQ(error_number_of([&] { form.element("Label1").top(); }), 438);
  EXPECT_EQ(error_number_of([&] { form.element("Command1").set_top(0.0F); }), 438);
}

// The frame is 713 pixels tall in a client area 391 high (96 dpi): its damage is the part in
// the window.
TEST(Damage, NewTopReportsOldThenNewFrameInsideTheClientArea) {
  Form form = make_form1();
  form.element("Image1").set_top(220.0F);  // 14.67 pixels, drawn at 15
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{{8, 8, 646, 383}, {8, 15, 646, 376}}));
  EXPECT_TRUE(form.take_damage().empty()) << "taking the damage drains it";

  form.element("Image1").set_top(20.0F);
  form.element("Image1").set_top(-80.0F);  // the frame's top 5 pixels above the window
  EXPECT_EQ(form.take_damage(),
            (std::vector<PixelRect>{
                {8, 15, 646, 376}, {8, 1, 646, 390}, {8, 1, 646, 390}, {8, 0, 646, 391}}));
}

TEST(Damage, VisibilityChangeReportsTheElementsRectangleOnce) {
  Form form = make_form1();
  form.element("Label1").set_visible(true);
  form.element("Label1").set_visible(true);  // no change, nothing to repaint
  form.element("Image1").set_visible(false);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{{16, 96, 617, 177}, {8, 8, 646, 383}}));
}

TEST(Damage, HiddenImageMovesWithoutRepaintAndShowsAtItsNewPlace) {
  Form form = make_form1();
  form.element("Image1").set_visible(false);
  form.take_damage();
  form.element("Image1").set_top(20.0F);
  EXPECT_TRUE(form.take_damage().empty());
  form.element("Image1").set_visible(true);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{{8, 1, 646, 390}}));
}

// Far off screen, the new frame is in no part of the window: only the old one repaints.
TEST(Damage, UnrepresentableTopsStayFarOffScreenAndDamageNothingThere) {
  Form form = make_form1();
  form.element("Image1").set_top(std::numeric_limits<float>::infinity());
  EXPECT_EQ(form.pixel_rect(form.element("Image1")).y, kFarOffScreenPixels);
  EXPECT_EQ(form.pixel_rect(form.element("Image1")).height, 713);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{{8, 8, 646, 383}}));
  form.element("Image1").set_top(-std::numeric_limits<float>::infinity());
  EXPECT_TRUE(form.take_damage().empty()) << "from far below to far above the window";
}

}  // namespace
}  // namespace tolvenar
