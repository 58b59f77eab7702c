/*
 * Finds the interface's font files. On Windows it uses fixed paths in the system font folder.
 * Elsewhere it asks fontconfig and checks that the font returned is the family that was asked for.
 * Every result passes through existing(), so a missing file or another format means no font rather
 * than an error.
 */
#include "platform/fonts.hpp"

#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

namespace trovik::platform {

namespace {

// Only outline fonts in a TrueType or OpenType container can go into the atlas.
std::optional<std::filesystem::path> existing(std::filesystem::path path) {
    // Case is matched exactly: ".ttf" and ".TTF" pass, ".Ttf" does not. A failed status check
    // counts as not a regular file.
    const auto ext = path.extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".TTF" && ext != ".OTF") return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    return std::nullopt;
}

#ifndef _WIN32
// fontconfig always answers with some font; `wanted_family` rejects a stand-in of another family,
// `regular` one of another weight or an italic.
std::optional<std::filesystem::path> match(FcConfig* config, const char* pattern_text,
                                           std::string_view wanted_family, bool regular = false) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (pattern == nullptr) return std::nullopt;
    // Weight and slant are added before substitution, so the configuration rules and the defaults
    // both see them.
    if (regular) {
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (font == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> found;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    // The first family name of the matched font is compared exactly, case included. An empty
    // wanted_family accepts any match.
    const bool family_ok =
        wanted_family.empty() ||
        (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch &&
         std::string_view(reinterpret_cast<const char*>(family)) == wanted_family);
    int slant = FC_SLANT_ROMAN;
    // A font with no slant value keeps FC_SLANT_ROMAN and passes the upright check.
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    if (family_ok && (!regular || slant == FC_SLANT_ROMAN) && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
        // The path is copied here, while the font pattern that owns the string is still alive.
        found = existing(reinterpret_cast<const char*>(file));
    }
    FcPatternDestroy(font);
    return found;
}
#endif

}  // namespace

FontFiles find_font_files() {
    FontFiles files;
#ifdef _WIN32
    files.sans = existing("C:\\Windows\\Fonts\\arial.ttf");
    files.symbols = existing("C:\\Windows\\Fonts\\seguisym.ttf");
    // A file that is absent is skipped, and the ones found keep this order.
    for (const char* name : {"C:\\Windows\\Fonts\\msyh.ttf", "C:\\Windows\\Fonts\\malgun.ttf"}) {
        if (auto path = existing(name)) files.fallbacks.push_back(*path);
    }
#else
    // If fontconfig cannot start, every field stays empty.
    if (FcInit() == FcFalse) return files;
    FcConfig* config = FcConfigGetCurrent();
    files.sans = match(config, "sans-serif", "");
    files.symbols = match(config, "Symbola", "Symbola");
    if (auto cjk = match(config, "Droid Sans Fallback", "Droid Sans Fallback")) files.fallbacks.push_back(*cjk);
#endif
    return files;
}

std::optional<std::filesystem::path> find_regular_font(const std::string& family) {
#ifdef _WIN32
    (void)family;
    return std::nullopt;
#else
    if (FcInit() == FcFalse) return std::nullopt;
    return match(FcConfigGetCurrent(), family.c_str(), family, true);
#endif
}

}  // namespace trovik::platform
