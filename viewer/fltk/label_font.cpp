#include "label_font.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <cmath>
#include <memory>

namespace tolvenar::fltk {

namespace {

constexpr int kBoldWeight = 600;  // the described weights: 400 regular, 700 bold
constexpr float kPointsPerInch = 72.0F;

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

bool bold(const FontSpec& font) { return font.weight >= kBoldWeight; }

// What fontconfig would give for `pattern`, after its usual substitutions.
Pattern best_match(FcPattern* pattern) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(nullptr, pattern, &result));
}

Pattern styled_pattern(const char* family, const FontSpec& font) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold(font) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  return pattern;
}

// fontconfig always finds some font; the face is there only if the match carries its name.
bool has_family(const FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string label_family(const FontSpec& font) {
  std::string wanted(font.face);
  if (FcInit() == FcFalse) {
    return "sans";
  }
  const Pattern asked = styled_pattern(wanted.c_str(), font);
  const Pattern described = best_match(asked.get());
  if (described && has_family(described.get(), wanted)) {
    return wanted;
  }
  const Pattern sans = styled_pattern("sans-serif", font);
  const Pattern fallback = best_match(sans.get());
  FcChar8* name = nullptr;
  if (fallback && FcPatternGetString(fallback.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
    return reinterpret_cast<const char*>(name);
  }
  return "sans";
}

std::string fltk_font_name(const std::string& family, const FontSpec& font) {
  char style = ' ';
  if (bold(font)) {
    style = font.italic ? 'P' : 'B';
  } else if (font.italic) {
    style = 'I';
  }
  return style + family;
}

int font_pixels(const FontSpec& font, int dots_per_inch) {
  return static_cast<int>(
      std::lround(font.size_points * static_cast<float>(dots_per_inch) / kPointsPerInch));
}

}  // namespace tolvenar::fltk
