// A label's text as a reader meets it, at the core: its offsets and boundaries against the
// lines the surface lays it out in, its extents against their rectangles, and its attributes.
#include "runtime/accessible_text.h"
#include "runtime/accessibility.h"

#include "fake_font.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tolvenar {
namespace {

using testing::blank_picture;
using testing::fake_layout;

// Every kind of character the text counts: two words the full stop and the apostrophe keep
// whole, sentences ended by marks and by breaks, a wrap, a run of spaces, an empty line,
// characters of two and three bytes, and a break of each kind.
constexpr LabelAppearance kWrapping{.alignment = Alignment::centre,
                                    .transparent_background = true,
                                    .word_wrap = true,
                                    .font = {.face = "Any", .size_points = 7.5F, .weight = 400}};
constexpr std::array kTextElements{
    ElementRecord{"Label1",
                  "Hi, don't stop.  Go\r\n\r\nmaps.example.org caf\xC3\xA9 \xE2\x82\xAC"
                  "5!\nend",
                  150, 150, 1200, 1500, true, std::nullopt, kWrapping, "", ""},
};
constexpr FormDescription kText{.form = {.name = "Form1",
                                         .caption = "T",
                                         .client_width_twips = 3000,
                                         .client_height_twips = 3000},
                                .elements = kTextElements};

constexpr int kCount = 50;  // characters: a CR LF pair is one, as is each multi-byte one

// The label laid out by the surface in the made-up font, and its text.
struct Laid {
  Laid() : form(kText, 96, blank_picture(1, 1)), surface(fake_layout(form)) {}
  const LabelLayout& label() const { return surface.label_layout(form.element("Label1")); }
  Form form;
  SurfaceLayout surface;
};

PixelRect line_rect(const LabelLayout& label, const TextLine& line) {
  const FontMetrics& m = label.metrics;
  return {line.x, line.baseline_y - m.ascent_pixels, m.width_pixels(line.text),
          m.ascent_pixels + m.descent_pixels};
}

TEST(AccessibleText, CountsCharactersAndReadsEachBreakAsOne) {
  const Laid laid;
  const AccessibleText text(laid.label());
  EXPECT_EQ(text.text(),
            "Hi, don't stop.  Go\n\nmaps.example.org caf\xC3\xA9 \xE2\x82\xAC"
            "5!\nend");
  EXPECT_EQ(text.text(), accessible_name(laid.form.element("Label1").record()));
  EXPECT_EQ(text.character_count(), kCount);
  struct Char {
    int offset;
    char32_t code;
    std::string_view slice;
  };
  for (const Char& c :
       {Char{0, 'H', "H"}, Char{7, '\'', "'"}, Char{19, '\n', "\n"}, Char{20, '\n', "\n"},
        Char{41, 0xE9, "\xC3\xA9"}, Char{43, 0x20AC, "\xE2\x82\xAC"}, Char{44, '5', "5"},
        Char{46, '\n', "\n"}, Char{49, 'd', "d"}, Char{kCount, 0, ""}, Char{-1, 0, ""}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(text.character(c.offset), c.code);
    EXPECT_EQ(text.slice(c.offset, c.offset + 1), c.slice);
  }
  struct Slice {
    int start;
    int end;
    std::string_view text;
  };
  for (const Slice& s : {Slice{38, 42, "caf\xC3\xA9"},
                         Slice{41, 45,
                               "\xC3\xA9 \xE2\x82\xAC"
                               "5"},
                         Slice{-5, 2, "Hi"}, Slice{47, -1, "end"}, Slice{48, 99, "nd"},
                         Slice{45, 44, ""}, Slice{0, 0, ""}, Slice{kCount, -1, ""}}) {
    EXPECT_EQ(text.slice(s.start, s.end), s.text) << s.start << ", " << s.end;
  }
  EXPECT_EQ(text.slice(0, -1), text.text());
}

// The lines are the surface's: each holds the characters of one drawn line, side by side in
// the rectangles the font's widths give from the line's start; what no line draws (a break,
// the spaces a wrap dropped) is an empty rectangle at the end of the line before it.
TEST(AccessibleText, LinesAndExtentsAreTheSurfacesLines) {
  const Laid laid;
  const LabelLayout& label = laid.label();
  const AccessibleText text(label);
  ASSERT_EQ(text.lines().size(), label.lines.size());
  // The wrap dropped the two spaces after "stop." and the one after ".org".
  EXPECT_EQ(text.lines(),
            (std::vector<TextRange>{{0, 15}, {17, 19}, {20, 20}, {21, 37}, {38, 46}, {47, 50}}));
  std::vector<bool> drawn(kCount, false);
  const FontMetrics& m = label.metrics;
  for (std::size_t k = 0; k < label.lines.size(); ++k) {
    const TextLine& line = label.lines[k];
    const TextRange range = text.lines()[k];
    SCOPED_TRACE("line " + std::to_string(k) + " " + std::string(line.text));
    EXPECT_EQ(text.slice(range.start, range.end), line.text);
    const PixelRect whole = line_rect(label, line);
    int left = line.x;
    for (int i = range.start; i < range.end; ++i) {
      drawn[static_cast<std::size_t>(i)] = true;
      const PixelRect at = text.character_rect(i);
      EXPECT_EQ(at, (PixelRect{left, whole.y, m.width_pixels(text.slice(i, i + 1)), whole.height}))
          << "character " << i;
      left += at.width;
      // Its middle and its first column are its own; the column past it is the next one's.
      EXPECT_EQ(text.offset_at({at.x + at.width / 2, at.y + at.height / 2}), i);
      EXPECT_EQ(text.offset_at({at.x, at.y}), i);
      EXPECT_EQ(text.offset_at({at.x + at.width - 1, at.y + at.height - 1}), i);
    }
    EXPECT_EQ(left, whole.x + whole.width);
    if (range.start == range.end) {
      // An empty line's break sits at the line's own place.
      EXPECT_EQ(text.character_rect(range.start), (PixelRect{line.x, whole.y, 0, whole.height}));
      continue;
    }
    EXPECT_EQ(text.range_rect(range.start, range.end), whole);
    // Nothing is drawn just before the line, just past it, or above the first.
    EXPECT_EQ(text.offset_at({whole.x - 1, whole.y}), -1);
    EXPECT_EQ(text.offset_at({whole.x + whole.width, whole.y}), -1);
    if (k == 0) {
      EXPECT_EQ(text.offset_at({whole.x, whole.y - 1}), -1);
    }
    // The line's rectangle holds the line alone; a pixel less on either side, one character less.
    EXPECT_EQ(text.ranges_inside(whole), (std::vector<TextRange>{range}));
    const PixelRect no_first{whole.x + 1, whole.y, whole.width - 1, whole.height};
    const PixelRect no_last{whole.x, whole.y, whole.width - 1, whole.height};
    const PixelRect no_top{whole.x, whole.y + 1, whole.width, whole.height - 1};
    EXPECT_EQ(text.ranges_inside(no_first), (std::vector<TextRange>{{range.start + 1, range.end}}));
    EXPECT_EQ(text.ranges_inside(no_last), (std::vector<TextRange>{{range.start, range.end - 1}}));
    EXPECT_TRUE(text.ranges_inside(no_top).empty());
  }
  // What no line draws: at the end of the last drawn character before it, and never found
  // at a point.
  PixelRect line_end{};
  for (int i = 0; i < kCount; ++i) {
    const PixelRect at = text.character_rect(i);
    if (drawn[static_cast<std::size_t>(i)]) {
      line_end = {at.x + at.width, at.y, 0, at.height};
    } else if (i != 20) {  // the empty line's break, at its own place above
      EXPECT_EQ(at, line_end) << "character " << i;
    }
  }
  for (const int undrawn : {15, 16, 19, 20, 37, 46}) {
    EXPECT_FALSE(drawn[static_cast<std::size_t>(undrawn)]) << undrawn;
  }
}

TEST(AccessibleText, RangesAroundAndInsideRectangles) {
  const Laid laid;
  const LabelLayout& label = laid.label();
  const AccessibleText text(label);
  PixelRect all = line_rect(label, label.lines[0]);
  for (const TextLine& line : label.lines) {
    const PixelRect r = line_rect(label, line);
    if (r.width == 0) continue;
    const int right = std::max(all.x + all.width, r.x + r.width);
    const int bottom = std::max(all.y + all.height, r.y + r.height);
    all.x = std::min(all.x, r.x);
    all.y = std::min(all.y, r.y);
    all = {all.x, all.y, right - all.x, bottom - all.y};
  }
  EXPECT_EQ(text.range_rect(0, -1), all);
  EXPECT_EQ(text.range_rect(-3, kCount + 3), all);
  // Across a wrap: from "stop." on the first line to the end of the second.
  const PixelRect first = line_rect(label, label.lines[0]);
  const PixelRect second = line_rect(label, label.lines[1]);
  const PixelRect stop = text.character_rect(10);
  const int left = std::min(stop.x, second.x);
  const int right = std::max(first.x + first.width, second.x + second.width);
  EXPECT_EQ(text.range_rect(10, 19),
            (PixelRect{left, first.y, right - left, second.y + second.height - first.y}));
  // The characters of a part of a line, and none.
  const PixelRect cafe = text.range_rect(38, 42);
  EXPECT_EQ(cafe, (PixelRect{text.character_rect(38).x, text.character_rect(38).y,
                             label.metrics.width_pixels("caf\xC3\xA9"), first.height}));
  EXPECT_TRUE(empty(text.range_rect(15, 17))) << "the dropped spaces are drawn nowhere";
  // The breaks after a line, the empty line's among them, add nothing to it.
  EXPECT_EQ(text.range_rect(17, 21), second);
  EXPECT_TRUE(empty(text.range_rect(0, 0)));
  EXPECT_TRUE(empty(text.range_rect(5, 5)));
  EXPECT_TRUE(empty(text.range_rect(30, 20)));
  EXPECT_EQ(text.range_rect(kCount - 1, -1), text.character_rect(kCount - 1));
  // The whole client area holds every drawn line; a point far outside finds nothing.
  EXPECT_EQ(text.ranges_inside({0, 0, 200, 200}),
            (std::vector<TextRange>{{0, 15}, {17, 19}, {21, 37}, {38, 46}, {47, 50}}));
  EXPECT_EQ(text.ranges_inside({-2147483647, -2147483647, 2147483647, 2147483647}).size(), 0U);
  EXPECT_EQ(text.ranges_inside({0, 0, 2147483647, 2147483647}).size(), 5U);
  EXPECT_EQ(text.offset_at({2147483647, 2147483647}), -1);
  EXPECT_EQ(text.offset_at({-2147483647, -2147483647}), -1);
  EXPECT_EQ(text.character_rect(-1), PixelRect{});
  EXPECT_EQ(text.character_rect(kCount), PixelRect{});
}

// The boundaries of each kind, from each one to the next, for offsets inside, at the ends
// and outside the text. Words are letters and digits ("maps.example.org", "don't" and "€5"
// whole); a sentence ends at a mark before a space and at a break.
TEST(AccessibleText, BoundariesAroundOffsets) {
  const Laid laid;
  const AccessibleText text(laid.label());
  using B = TextBoundary;
  struct Case {
    B boundary;
    int offset;
    TextRange at;
  };
  const std::vector<Case> cases = {
      {B::character, 0, {0, 1}},
      {B::character, 43, {43, 44}},
      {B::character, kCount, {kCount, kCount}},
      {B::word_start, 0, {0, 4}},
      {B::word_start, 3, {0, 4}},
      {B::word_start, 4, {4, 10}},
      {B::word_start, 9, {4, 10}},
      {B::word_start, 15, {10, 17}},
      {B::word_start, 19, {17, 21}},
      {B::word_start, 25, {21, 38}},
      {B::word_start, 42, {38, 43}},
      {B::word_start, 45, {43, 47}},
      {B::word_start, 49, {47, kCount}},
      {B::word_start, kCount, {47, kCount}},  // the very end: the last unit
      {B::word_end, 0, {0, 2}},
      {B::word_end, 2, {2, 9}},
      {B::word_end, 14, {14, 19}},
      {B::word_end, 20, {19, 37}},
      {B::word_end, 44, {42, 45}},
      {B::word_end, 46, {45, kCount}},
      {B::sentence_start, 0, {0, 17}},
      {B::sentence_start, 16, {0, 17}},
      {B::sentence_start, 17, {17, 21}},
      {B::sentence_start, 33, {21, 47}},
      {B::sentence_start, 48, {47, kCount}},
      {B::sentence_end, 14, {0, 15}},
      {B::sentence_end, 15, {15, 19}},
      {B::sentence_end, 20, {19, 46}},
      {B::sentence_end, 26, {19, 46}},
      {B::sentence_end, 46, {46, kCount}},
      {B::line_start, 0, {0, 17}},
      {B::line_start, 16, {0, 17}},
      {B::line_start, 19, {17, 20}},
      {B::line_start, 20, {20, 21}},
      {B::line_start, 37, {21, 38}},
      {B::line_start, kCount, {47, kCount}},
      {B::line_end, 0, {0, 15}},
      {B::line_end, 16, {15, 19}},
      {B::line_end, 19, {19, 20}},
      {B::line_end, 20, {20, 37}},
      {B::line_end, 21, {20, 37}},
      {B::line_end, 47, {46, kCount}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("boundary " + std::to_string(static_cast<int>(c.boundary)) + " at " +
                 std::to_string(c.offset));
    const TextRange at = text.at(c.offset, c.boundary);
    EXPECT_EQ(at, c.at) << at.start << ", " << at.end;
    // Before and after: the unit that ends where this one starts, and the one that starts
    // where it ends; none before the first or after the last.
    const TextRange before = text.before(c.offset, c.boundary);
    const TextRange after = text.after(c.offset, c.boundary);
    EXPECT_EQ(before, at.start == 0 ? (TextRange{0, 0}) : text.at(at.start - 1, c.boundary));
    EXPECT_EQ(after, at.end == kCount ? (TextRange{kCount, kCount}) : text.at(at.end, c.boundary));
    if (before.end != 0) {
      EXPECT_EQ(before.end, at.start);
    }
    if (after.start != kCount) {
      EXPECT_EQ(after.start, at.end);
    }
  }
  // Outside the text: empty, at the end it is nearest.
  for (const B boundary : {B::character, B::word_start, B::sentence_end, B::line_start}) {
    EXPECT_EQ(text.at(-1, boundary), (TextRange{0, 0}));
    EXPECT_EQ(text.at(kCount + 1, boundary), (TextRange{kCount, kCount}));
    for (const int outside : {-1, kCount + 1}) {
      const TextRange before = text.before(outside, boundary);
      const TextRange after = text.after(outside, boundary);
      EXPECT_EQ(before.start, before.end);
      EXPECT_EQ(after.start, after.end);
    }
  }
}

// The unit an offset is in, boundaries left out: the word alone, the sentence without the
// spaces after it, the line as drawn, the paragraph with its break.
TEST(AccessibleText, UnitsAroundOffsets) {
  const Laid laid;
  const AccessibleText text(laid.label());
  using G = TextGranularity;
  struct Case {
    G granularity;
    int offset;
    std::string_view unit;
  };
  const std::vector<Case> cases = {
      {G::character, 41, "\xC3\xA9"},
      {G::word, 0, "Hi"},
      {G::word, 1, "Hi"},
      {G::word, 5, "don't"},
      {G::word, 3, ", "},
      {G::word, 16, ".  "},
      {G::word, 25, "maps.example.org"},
      {G::word, 44,
       "\xE2\x82\xAC"
       "5"},
      {G::word, kCount, "end"},
      {G::sentence, 5, "Hi, don't stop."},
      {G::sentence, 18, "Go"},
      {G::sentence, 30,
       "maps.example.org caf\xC3\xA9 \xE2\x82\xAC"
       "5!"},
      {G::sentence, 48, "end"},
      {G::line, 2, "Hi, don't stop.  "},
      {G::line, 18, "Go\n"},
      {G::paragraph, 5, "Hi, don't stop.  Go\n"},
      {G::paragraph, 20, "\n"},
      {G::paragraph, 40,
       "maps.example.org caf\xC3\xA9 \xE2\x82\xAC"
       "5!\n"},
      {G::paragraph, 48, "end"},
      {G::paragraph, kCount, "end"},
  };
  for (const Case& c : cases) {
    const TextRange unit = text.unit_at(c.offset, c.granularity);
    EXPECT_EQ(text.slice(unit.start, unit.end), c.unit)
        << "granularity " << static_cast<int>(c.granularity) << " at " << c.offset;
  }
  for (const G granularity : {G::character, G::word, G::sentence, G::line, G::paragraph}) {
    EXPECT_EQ(text.unit_at(-1, granularity), (TextRange{0, 0}));
    EXPECT_EQ(text.unit_at(kCount + 1, granularity), (TextRange{kCount, kCount}));
  }
}

// A line that is not a part of the label's caption has no characters to place: one from
// elsewhere, or one that starts in the caption and runs past its end.
TEST(AccessibleText, ALineFromElsewhereIsNotPlaced) {
  const Laid laid;
  constexpr std::string_view kElsewhere = "elsewhere";
  const std::string_view caption = laid.form.element("Label1").record().caption;
  const std::string_view past_the_end(caption.data() + caption.size() - 2, 5);
  for (const std::string_view line : {kElsewhere, past_the_end}) {
    const LabelLayout label{laid.label().element, laid.label().metrics, {{line, 0, 10}}};
    const AccessibleText text(label);
    EXPECT_TRUE(text.lines().empty());
    EXPECT_EQ(text.character_count(), kCount);
    EXPECT_EQ(text.offset_at({1, 5}), -1);
    EXPECT_TRUE(empty(text.range_rect(0, -1)));
  }
}

// A line from elsewhere before the label's own takes nothing from them: each character, the
// empty line's break among them, stays where the label's own lines place it.
TEST(AccessibleText, ALineFromElsewhereLeavesTheOthersInPlace) {
  const Laid laid;
  const AccessibleText own(laid.label());
  LabelLayout mixed = laid.label();
  mixed.lines.insert(mixed.lines.begin(), TextLine{"elsewhere", 0, 10});
  const AccessibleText text(mixed);
  EXPECT_EQ(text.lines(), own.lines());
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(text.character_rect(i), own.character_rect(i)) << "character " << i;
  }
}

// A label of one short caption, laid out as the surface lays it, wide enough for one line.
class ShortText {
 public:
  explicit ShortText(std::string_view caption)
      : elements_{ElementRecord{"Label1", caption, 150, 150, 2500, 1500, true, std::nullopt,
                                kWrapping, "", ""}},
        description_{.form = kText.form, .elements = elements_},
        form_(description_, 96, blank_picture(1, 1)),
        surface_(fake_layout(form_)),
        text_(surface_.label_layout(form_.element("Label1"))) {}
  const AccessibleText& text() const { return text_; }
  const ElementRecord& record() const { return elements_[0]; }

 private:
  std::array<ElementRecord, 1> elements_;
  FormDescription description_;  // the form keeps it
  Form form_;
  SurfaceLayout surface_;
  AccessibleText text_;
};

// Each boundary where it is nearest an end of the text, or depends on one character: a break
// that ends the text, a text of one character, a mark or a break just before a sentence.
TEST(AccessibleText, BoundariesAtTheEndsOfShortTexts) {
  using B = TextBoundary;
  struct Case {
    std::string_view caption;
    B boundary;
    int offset;
    TextRange at;
    TextRange before;
  };
  const std::vector<Case> cases = {
      {"a", B::word_start, 0, {0, 1}, {0, 0}},
      {"ab c", B::word_start, 4, {3, 4}, {0, 3}},
      {"I, me", B::word_end, 0, {0, 1}, {0, 0}},
      {"I, me", B::word_end, 2, {1, 5}, {0, 1}},
      {"Yes? No! ok", B::sentence_end, 5, {4, 8}, {0, 4}},
      {"Yes? No! ok", B::sentence_start, 6, {5, 9}, {0, 5}},
      {"ab\r\ncd", B::sentence_start, 3, {3, 5}, {0, 3}},
      {"\r\n A", B::sentence_start, 2, {2, 3}, {0, 2}},
      {"? Yes", B::sentence_start, 2, {2, 5}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " at " + std::to_string(c.offset));
    const ShortText short_text(c.caption);
    EXPECT_EQ(short_text.text().at(c.offset, c.boundary), c.at);
    EXPECT_EQ(short_text.text().before(c.offset, c.boundary), c.before);
  }
}

TEST(AccessibleText, WordsAndBreaksOfShortTexts) {
  struct Case {
    std::string_view caption;
    std::string_view text;
    int offset;
    std::string_view word;
  };
  const std::vector<Case> cases = {
      {"ab\r\n", "ab\n", 1, "ab"},  // a CR LF at the very end is one break
      {"\r\n", "\n", 0, "\n"},     {"a\rb", "a\nb", 2, "b"}, {"a", "a", 0, "a"},
      {"a", "a", 1, "a"},          {"ab c", "ab c", 3, "c"}, {"ab c", "ab c", 4, "c"},
      {"a .b", "a .b", 2, " ."},  // a full stop after a space starts no word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " at " + std::to_string(c.offset));
    const ShortText short_text(c.caption);
    const AccessibleText& text = short_text.text();
    EXPECT_EQ(text.text(), c.text);
    EXPECT_EQ(accessible_name(short_text.record()), c.text);
    const TextRange word = text.unit_at(c.offset, TextGranularity::word);
    EXPECT_EQ(text.slice(word.start, word.end), c.word);
  }
}

// The run attributes in the toolkits' words, for appearances that differ in every field.
TEST(AccessibleText, AttributesNameTheLabelsAppearance) {
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    LabelAppearance label;
    Attributes attributes;
  };
  const std::vector<Case> cases = {
      {{.text_colour = 0x123456,
        .alignment = Alignment::centre,
        .word_wrap = true,
        .font = {.face = "Serif", .size_points = 8.25F, .weight = 700, .italic = true}},
       {{"family-name", "Serif"},
        {"size", "8.3"},
        {"weight", "700"},
        {"style", "italic"},
        {"underline", "none"},
        {"strikethrough", "false"},
        {"fg-color", "86,52,18"},
        {"justification", "center"},
        {"wrap-mode", "word"}}},
      {{.text_colour = 0xFF0000,
        .alignment = Alignment::right,
        .font = {.face = "Any",
                 .size_points = 12.0F,
                 .weight = 400,
                 .underline = true,
                 .strikethrough = true}},
       {{"family-name", "Any"},
        {"size", "12"},
        {"weight", "400"},
        {"style", "normal"},
        {"underline", "single"},
        {"strikethrough", "true"},
        {"fg-color", "0,0,255"},
        {"justification", "right"},
        {"wrap-mode", "none"}}},
      {{.text_colour = 0x0100FF, .font = {.face = "", .size_points = 0.04F, .weight = 0}},
       {{"family-name", ""},
        {"size", "0"},
        {"weight", "0"},
        {"style", "normal"},
        {"underline", "none"},
        {"strikethrough", "false"},
        {"fg-color", "255,0,1"},
        {"justification", "left"},
        {"wrap-mode", "none"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_text_attributes(c.label), c.attributes) << c.label.font.face;
  }
}

}  // namespace
}  // namespace tolvenar
