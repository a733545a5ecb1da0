// The three handlers from the start state, their arithmetic faults, and how the run time
// reports an error they do not trap.
#include "form1_measures.h"
#include "form1_project.h"
#include "handlers/form1_handlers.h"
#include "runtime/runtime.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvenar {
namespace {

using testing::make_form1;

// One row of the click table: the clicks run in order on a fresh form, and the remaining fields
// are what must hold after the last one. The name becomes part of the test's name, so it must be
// unique in the table and hold just letters, digits or underscores.
struct Sequence {
  const char* name;
  std::vector<Handler> clicks;
  float top;
  bool image_visible;
  bool label_visible;
};

// Round brackets matter here: they pick the vector's count-and-value constructor, so 1000 gives
// 1000 copies of the handler.
std::vector<Handler> repeated(Handler handler, int times) { return std::vector(times, handler); }

// The left list comes in by value, so appending to it changes a copy and leaves the caller's list
// alone.
std::vector<Handler> operator+(std::vector<Handler> a, const std::vector<Handler>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Handler kUp = Command1_Click;
const Handler kDown = Command2_Click;
const Handler kNfo = Command3_Click;

// The chart's top at start, as described, and the step each UP and DOWN must move it by.
constexpr float kStart = [] {
  // Evaluated at compile time from the form's own description, so the table below follows a change
  // of the described top. The DispatchEvent tests write the start as a literal 120 instead and
  // would have to be changed by hand.
  for (const ElementRecord& record : kForm1.elements) {
    if (record.name == "Image1") {
      return static_cast<float>(record.top_twips);
    }
  }
  // Reached only if the description has no Image1.
  return 0.0F;
}();
constexpr float kStep = 100.0F;

// The top after `steps` DOWN clicks (UP ones when negative) from the start.
float stepped(int steps) { return kStart + static_cast<float>(steps) * kStep; }

class HandlerSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(HandlerSequence, EndsInTheExpectedState) {
  const Sequence& s = GetParam();
  Form form = make_form1();
  for (Handler click : s.clicks) {
    click(form);
  }
  // Exact comparison is sound because no step rounds; a thousand single steps and one
  // multiplication by 1000 meet at the same value.
  EXPECT_EQ(form.element("Image1").top(), s.top);
  EXPECT_EQ(form.element("Image1").visible(), s.image_visible);
  EXPECT_EQ(form.element("Label1").visible(), s.label_visible);
}

INSTANTIATE_TEST_SUITE_P(
    FromStart, HandlerSequence,
    ::testing::Values(
        Sequence{"Nothing", {}, stepped(0), true, false},
        Sequence{"Up", {kUp}, stepped(-1), true, false},
        Sequence{"UpUp", {kUp, kUp}, stepped(-2), true, false},
        Sequence{"Down", {kDown}, stepped(1), true, false},
        Sequence{"UpDown", {kUp, kDown}, stepped(0), true, false},
        Sequence{"ThousandUpsThenThousandDowns", repeated(kUp, 1000) + repeated(kDown, 1000),
                 stepped(0), true, false},
        Sequence{"ThousandUps", repeated(kUp, 1000), stepped(-1000), true, false},
        Sequence{"Nfo", {kNfo}, stepped(0), false, true},
        Sequence{"NfoNfo", {kNfo, kNfo}, stepped(0), true, false},
        Sequence{"NfoNfoNfo", {kNfo, kNfo, kNfo}, stepped(0), false, true},
        Sequence{"UpInInfoView", {kNfo, kUp}, stepped(-1), false, true},
        Sequence{"DownInInfoViewThenBack", {kNfo, kDown, kNfo}, stepped(1), true, false}),
    [](const auto& test) { return std::string(test.param.name); });

// Tells apart two ways to write the toggle. From the start state, testing the chart or the label
// gives the same result; with both hidden, a toggle that tested the label would show it here.
TEST(Command3Click, WithBothHiddenShowsTheChartAndLeavesTheLabelHidden) {
  Form form = make_form1();
  form.element("Image1").set_visible(false);
  Command3_Click(form);
  EXPECT_TRUE(form.element("Image1").visible());
  EXPECT_FALSE(form.element("Label1").visible());
}

TEST(Command3Click, ShowsTheLabelBeforeHidingTheChartAndHidesItBeforeShowingIt) {
  Form form = make_form1();
  // Empties the list first, so that the comparison below sees the click's rectangles alone.
  form.take_damage();
  const testing::Form1Measures& at = testing::form1_measures(96);
  const PixelRect label = at.credits;
  const PixelRect frame =  // the part of the frame in the window
      intersect(at.frame, {0, 0, at.client.width, at.client.height});
  Command3_Click(form);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{label, frame}));
  Command3_Click(form);
  // The label's rectangle leads again, though this click hides it. Two rectangles rather than four
  // also show that the previous take_damage cleared the list.
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{label, frame}));
}

// Infinity and NaN can only be set from outside; the next step must not carry them on.
TEST(StepArithmetic, InvalidTopsRaiseOverflowOnTheNextStep) {
  const float kInf = std::numeric_limits<float>::infinity();
  for (float bad : {kInf, -kInf, std::nanf("")}) {
    for (Handler step : {kUp, kDown}) {
      Form form = make_form1();
      // Outside the try block, so an error raised by setting the value fails the test; it must
      // come from the step.
      form.element("Image1").set_top(bad);
      try {
        step(form);
        ADD_FAILURE() << "no error for top " << bad;
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), 6);
        EXPECT_EQ(error.description(), "Overflow");
      }
    }
  }
}

// Neighbouring floats near FLT_MAX lie about 2e31 apart, so adding or subtracting 100 rounds
// straight back to the same value. An overflow check that compared against the limit itself would
// wrongly fail here.
TEST(StepArithmetic, LimitOfSinglePrecisionRoundsInsteadOfOverflowing) {
  for (float limit : {FLT_MAX, -FLT_MAX}) {
    for (Handler step : {kUp, kDown}) {
      Form form = make_form1();
      form.element("Image1").set_top(limit);
      EXPECT_NO_THROW(step(form));
      EXPECT_EQ(form.element("Image1").top(), limit);
    }
  }
}

// Ends the program by throwing, so that a test can go on after it.
class RecordingHost : public RuntimeHost {
 public:
  // Has no base class, so a handler for RuntimeError cannot catch it by mistake.
  struct Ended {
    int status;
  };
  // Keeps the finished message, so the tests compare the wording a person would read.
  void report_runtime_error(const RuntimeError& error) override {
    reports.push_back(runtime_error_message(error));
  }
  // Leaving by an exception honours noreturn, which forbids only an ordinary return.
  [[noreturn]] void end_program(int status) override { throw Ended{status}; }
  std::vector<std::string> reports;
};

TEST(DispatchEvent, CallsTheBoundHandler) {
  const Project& project = form1_project();
  Form form = make_form1();
  RecordingHost host;
  dispatch_event(project, form, "Command2", Event::click, host);
  dispatch_event(project, form, "Command2", Event::click, host);
  // Two DOWN clicks from 120: 220, then 320.
  EXPECT_EQ(form.element("Image1").top(), 320.0F);
  dispatch_event(project, form, "Command3", Event::click, host);
  EXPECT_FALSE(form.element("Image1").visible());
  EXPECT_TRUE(host.reports.empty());
}

TEST(DispatchEvent, ClicksWithoutAHandlerDoNothing) {
  const Project& project = form1_project();
  Form form = make_form1();
  RecordingHost host;
  for (const char* name : {"Image1", "Label1", "Form1", "Nowhere"}) {
    dispatch_event(project, form, name, Event::click, host);
  }
  EXPECT_EQ(form.element("Image1").top(), 120.0F);
  EXPECT_TRUE(form.element("Image1").visible());
  // No damage means the ignored clicks did not even ask for a repaint.
  EXPECT_TRUE(form.take_damage().empty());
}

// A binding may name no handler, as a binding record does unless it is given one: a click
// on its element does nothing.
TEST(DispatchEvent, ABindingWithoutAHandlerDoesNothing) {
  // A copy, so that replacing its bindings does not touch the project the other tests use.
  Project project = form1_project();
  // Replaces the whole table, leaving Command1 with a null handler that dispatch must test before
  // calling. The array stays in scope through the dispatch, in case the project only refers to it.
  const EventBinding without_handler[] = {{"Command1", Event::click, nullptr}};
  project.bindings = without_handler;
  Form form = make_form1();
  RecordingHost host;
  dispatch_event(project, form, "Command1", Event::click, host);
  EXPECT_EQ(form.element("Image1").top(), 120.0F);
  EXPECT_TRUE(form.take_damage().empty());
  EXPECT_TRUE(host.reports.empty());
}

TEST(DispatchEvent, UntrappedErrorIsReportedOnceThenEndsTheProgram) {
  const Project& project = form1_project();
  Form form = make_form1();
  // UP from infinity raises the overflow error, which Command1's handler lets through to
  // dispatch_event.
  form.element("Image1").set_top(std::numeric_limits<float>::infinity());
  RecordingHost host;
  try {
    dispatch_event(project, form, "Command1", Event::click, host);
    ADD_FAILURE() << "the program did not end";
  } catch (const RecordingHost::Ended& ended) {
    EXPECT_EQ(ended.status, kRuntimeErrorExitStatus);
    // Guards the constant itself: the line above would still pass if it were 0, which means
    // success to the calling process.
    EXPECT_NE(ended.status, 0);
  }
  // A list of exactly one message proves the single report, and its presence after the throw shows
  // that reporting came before ending.
  EXPECT_EQ(host.reports, (std::vector<std::string>{"Run-time error '6':\n\nOverflow"}));
}

TEST(BuildForm, PictureThatWillNotDecodeIsARuntimeError) {
  Project project = form1_project();
  // Starts with the letters of a bitmap but stops after four bytes, so a check of the first two
  // alone would let it through.
  const std::uint8_t not_a_picture[] = {'B', 'M', 0, 0};
  project.resources.chart_bmp = not_a_picture;
  try {
    build_form(project, 96);
    ADD_FAILURE() << "built a form without a picture";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), 481);
  }
}

TEST(DecodeProgramIcon, GivesEverySizeOrTheSameRuntimeErrorAsThePicture) {
  Project project = form1_project();
  const std::vector<RgbaImage> icons = decode_program_icon(project);
  std::vector<int> widths;
  for (const RgbaImage& icon : icons) {
    widths.push_back(icon.width);
  }
  // Sorted because the order of the decoded sizes is not under test; a missing, extra or repeated
  // size still fails.
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (std::vector<int>{16, 32, 48}));
  const std::uint8_t not_an_icon[] = {0, 0, 1, 0};
  project.resources.program_icon_ico = not_an_icon;
  try {
    decode_program_icon(project);
    ADD_FAILURE() << "decoded an icon from four bytes";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), 481);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the detail after the colon free.
    EXPECT_EQ(error.description().rfind("Invalid picture: ", 0), 0U) << error.description();
  }
}

}  // namespace
}  // namespace tolvenar
