#pragma once
// The fonts of the text pages that Create makes: the standard Helvetica in WinAnsiEncoding for
// texts it can show, otherwise subsets of installed TrueType faces embedded as Type0 fonts
// (Identity-H, with a ToUnicode map so the text can be searched and copied).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/model/document.hpp"

namespace trovik::pdf {

// One TrueType face: its character map, advance widths and the file's bytes for subsetting.
class FontFace {
public:
    static std::expected<std::unique_ptr<FontFace>, std::string> load(const std::filesystem::path& path);

    // 0 (.notdef) when the face has no glyph for the character.
    std::uint16_t glyph(char32_t code_point) const;
    // In thousandths of the font size.
    double advance(std::uint16_t glyph) const;

    const std::string& postscript_name() const { return postscript_name_; }
    const std::string& bytes() const { return bytes_; }

    // Font descriptor values, in thousandths of the font size.
    struct Metrics {
        double bbox[4] = {0, 0, 0, 0};
        double ascent = 0;
        double descent = 0;
        double cap_height = 0;
        double italic_angle = 0;
    };
    const Metrics& metrics() const { return metrics_; }

private:
    std::string bytes_;
    std::string postscript_name_;
    std::map<char32_t, std::uint16_t> glyphs_;
    std::vector<double> advances_;
    Metrics metrics_;
};

// The faces text pages draw from, in order of preference: first a face with Helvetica's metrics
// (Liberation Sans, else Arimo, else Arial), then a face with more scripts (DejaVu Sans). Found
// once; empty when the system has none of them.
const std::vector<std::unique_ptr<FontFace>>& text_faces();

// The WinAnsiEncoding code of a character, or none.
std::optional<unsigned char> win_ansi_code(char32_t code_point);
// Helvetica's advance width of a WinAnsi code, in thousandths of the font size.
double helvetica_advance(unsigned char code);

// The glyphs one face shows in one text, embedded when the text is done.
class EmbeddedFont {
public:
    explicit EmbeddedFont(const FontFace& face) : face_(face) {}
    const FontFace& face() const { return face_; }
    // Notes the glyph and the character it shows (the first character wins in the ToUnicode map).
    void use(std::uint16_t glyph, char32_t code_point) { used_.try_emplace(glyph, code_point); }

    // Stores the font file, descriptor, descendant font, ToUnicode map and the Type0 font under
    // the next numbers; returns the Type0 font's id.
    std::expected<ObjectId, std::string> store(Document& document) const;

private:
    const FontFace& face_;
    std::map<std::uint16_t, char32_t> used_;
};

// The TrueType subset of `face` that keeps `glyphs` under their own numbers.
std::expected<std::string, std::string> subset_font(const FontFace& face, const std::vector<std::uint16_t>& glyphs);

}  // namespace trovik::pdf
