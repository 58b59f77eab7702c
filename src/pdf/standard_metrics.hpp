#pragma once
// Glyph widths (in thousandths of the font size) of the standard text fonts, sorted by
// Unicode value. Generated with src/pdf/standard_metrics.cpp by scripts/gen_standard_metrics.py.

#include <array>
#include <cstdint>

namespace trovik::pdf::standard_metrics {

struct GlyphWidth {
    char16_t unicode;
    std::uint16_t width;
};

extern const std::array<GlyphWidth, 242> helvetica;
extern const std::array<GlyphWidth, 242> helvetica_bold;
extern const std::array<GlyphWidth, 242> times;
extern const std::array<GlyphWidth, 242> times_bold;
extern const std::array<GlyphWidth, 242> times_italic;
extern const std::array<GlyphWidth, 242> times_bold_italic;

}  // namespace trovik::pdf::standard_metrics
