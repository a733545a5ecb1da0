#include "label_font.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <array>
#include <memory>
#include <string_view>

namespace tolvenar::fltk {

namespace {

constexpr int kBoldWeight = 600;  // the described weights: 400 regular, 700 bold

// Faces drawn with the same advance widths and vertical metrics as a described face that
// Linux lacks, so that its text wraps and stands as it does on Windows.
struct MetricCompatible {
  std::string_view described;
  std::string_view compatible;
};
constexpr std::array kMetricCompatible{
    MetricCompatible{"MS Sans Serif", "Liberation Sans"},
};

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

bool installed(const std::string& family, const FontSpec& font) {
  const Pattern asked = styled_pattern(family.c_str(), font);
  const Pattern match = best_match(asked.get());
  return match && has_family(match.get(), family);
}

}  // namespace

std::string label_family(const FontSpec& font) {
  if (FcInit() == FcFalse) {
    return "sans";
  }
  std::string wanted(font.face);
  if (installed(wanted, font)) {
    return wanted;
  }
  for (const MetricCompatible& entry : kMetricCompatible) {
    std::string compatible(entry.compatible);
    if (strcasecmp(std::string(entry.described).c_str(), wanted.c_str()) == 0 &&
        installed(compatible, font)) {
      return compatible;
    }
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

}  // namespace tolvenar::fltk
