#include "ui/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "ui/emoji.hpp"

namespace trovik::ui {

namespace {

// The set built into each atlas; a context draws with the set of its own atlas.
std::map<const ImFontAtlas*, FontSet>& sets() {
    static std::map<const ImFontAtlas*, FontSet> built;
    return built;
}

// Whether `set` is still what `atlas` holds (an atlas may have been cleared or rebuilt since).
bool holds(const ImFontAtlas& atlas, const FontSet& set) {
    return atlas.IsBuilt() && atlas.Fonts.Size == 4 && atlas.Fonts[0] == set.body &&
           atlas.Fonts[1] == set.heading && atlas.Fonts[2] == set.cell_large &&
           atlas.Fonts[3] == set.cell_small;
}

// Blocks every language of the interface needs, and the symbols around them, so that file names
// and messages outside the text table mostly show too.
constexpr ImWchar base_ranges[][2] = {
    {0x0020, 0x024F},  // Latin, Latin-1, Latin Extended-A and -B
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x052F},  // Cyrillic
    {0x0600, 0x06FF},  // Arabic (drawn unshaped)
    {0x2000, 0x206F},  // general punctuation
    {0x20A0, 0x20CF},  // currency
    {0x2100, 0x214F},  // letterlike (ℹ)
    {0x2190, 0x21FF},  // arrows
    {0x2300, 0x23FF},  // technical
    {0x25A0, 0x25FF},  // geometric shapes (▶)
    {0x2600, 0x26FF},  // symbols (⚙)
    {0x2700, 0x27BF},  // dingbats (✂ ❌ ➕ ✅)
    {0xFFFD, 0xFFFD},
};

// Font files and glyph ranges must outlive the atlas, which keeps pointers to both.
const std::string* font_bytes(const std::filesystem::path& path) {
    static std::map<std::filesystem::path, std::string> cache;
    if (auto it = cache.find(path); it != cache.end()) return &it->second;
    auto bytes = platform::read_file(path);
    if (!bytes || bytes->empty()) return nullptr;
    return &cache.emplace(path, std::move(*bytes)).first->second;
}

const ImWchar* stored_ranges(std::vector<ImWchar> ranges) {
    static std::deque<std::vector<ImWchar>> store;
    return store.emplace_back(std::move(ranges)).data();
}

struct TextCharacters {
    std::bitset<0x10000> bmp;
    std::set<char32_t> emoji;  // as PUA code points
};

TextCharacters characters_of(std::span<const std::string_view> texts) {
    TextCharacters chars;
    for (const auto& [first, last] : base_ranges) {
        for (char32_t c = first; c <= last; ++c) chars.bmp.set(c);
    }
    for (std::string_view text : texts) {
        for (char32_t c : decode_utf8(display_text(text))) {
            if (pua_to_emoji(c)) chars.emoji.insert(c);
            else if (c >= 0x20 && c < 0x10000) chars.bmp.set(c);
        }
    }
    return chars;
}

std::vector<ImWchar> to_ranges(const std::bitset<0x10000>& set) {
    std::vector<ImWchar> ranges;
    for (std::size_t c = 1; c < set.size(); ++c) {
        if (!set.test(c)) continue;
        std::size_t end = c;
        while (end + 1 < set.size() && set.test(end + 1)) ++end;
        ranges.push_back(static_cast<ImWchar>(c));
        ranges.push_back(static_cast<ImWchar>(end));
        c = end;
    }
    ranges.push_back(0);
    return ranges;
}

// An emoji rendered with FreeType at the scale the atlas builder gives the symbols font.
struct EmojiBitmap {
    ImFont* font = nullptr;
    char32_t pua = 0;
    int width = 0;
    int height = 0;
    int left = 0;  // from the pen position
    int top = 0;   // from the baseline, upwards
    float advance = 0;
    std::vector<unsigned char> alpha;
    int rect_index = -1;
};

class EmojiRasteriser {
public:
    explicit EmojiRasteriser(const std::string* bytes) {
        if (bytes == nullptr || FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes->data()),
                               static_cast<FT_Long>(bytes->size()), 0, &face_) != 0) {
            face_ = nullptr;
        }
    }
    ~EmojiRasteriser() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    EmojiRasteriser(const EmojiRasteriser&) = delete;
    EmojiRasteriser& operator=(const EmojiRasteriser&) = delete;

    std::optional<EmojiBitmap> render(char32_t emoji, float size_pixels) {
        if (face_ == nullptr) return std::nullopt;
        const FT_UInt index = FT_Get_Char_Index(face_, emoji);
        if (index == 0) return std::nullopt;
        // The atlas builder scales a font so that hhea ascent - descent spans size_pixels.
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
        const float height_units = hhea != nullptr
                                       ? static_cast<float>(hhea->Ascender - hhea->Descender)
                                       : static_cast<float>(face_->ascender - face_->descender);
        if (height_units <= 0) return std::nullopt;
        const float em_pixels = size_pixels * static_cast<float>(face_->units_per_EM) / height_units;
        if (FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(em_pixels * 64.0f)), 72,
                             72) != 0 ||
            FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return std::nullopt;
        }
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
        EmojiBitmap out;
        out.width = static_cast<int>(bitmap.width);
        out.height = static_cast<int>(bitmap.rows);
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        out.advance = static_cast<float>(slot->advance.x) / 64.0f;
        out.alpha.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
        for (int y = 0; y < out.height; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::copy(row, row + out.width,
                      out.alpha.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
        }
        return out;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

ImFont* add_font(ImFontAtlas& atlas, const std::string* sans, const std::string* symbols,
                 float size, const ImWchar* ranges) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    config.OversampleV = 1;
    config.SizePixels = size;
    ImFont* font = nullptr;
    if (sans != nullptr) {
        font = atlas.AddFontFromMemoryTTF(const_cast<char*>(sans->data()),
                                          static_cast<int>(sans->size()), size, &config, ranges);
    } else {
        font = atlas.AddFontDefault(&config);
    }
    if (symbols != nullptr && font != nullptr) {
        ImFontConfig merge = config;
        merge.MergeMode = true;
        atlas.AddFontFromMemoryTTF(const_cast<char*>(symbols->data()),
                                   static_cast<int>(symbols->size()), size, &merge, ranges);
    }
    return font;
}

}  // namespace

FontSet build_fonts(ImFontAtlas& atlas, const platform::FontFiles& files,
                    std::span<const std::string_view> texts) {
    atlas.Clear();
    atlas.FontBuilderIO = ImFontAtlasGetBuilderForStbTruetype();
    const std::string* sans = files.sans ? font_bytes(*files.sans) : nullptr;
    const std::string* symbols = files.symbols ? font_bytes(*files.symbols) : nullptr;

    const TextCharacters chars = characters_of(texts);
    const ImWchar* ranges = stored_ranges(to_ranges(chars.bmp));

    FontSet set;
    set.body = add_font(atlas, sans, symbols, body_font_size, ranges);
    set.heading = add_font(atlas, sans, symbols, heading_font_size, ranges);
    set.cell_large = add_font(atlas, sans, symbols, cell_large_font_size, ranges);
    set.cell_small = add_font(atlas, sans, symbols, cell_small_font_size, ranges);

    EmojiRasteriser rasteriser(symbols);
    std::vector<EmojiBitmap> emoji;
    for (auto [font, size] : {std::pair{set.body, body_font_size}, std::pair{set.heading, heading_font_size},
                              std::pair{set.cell_large, cell_large_font_size},
                              std::pair{set.cell_small, cell_small_font_size}}) {
        if (font == nullptr) continue;
        for (char32_t pua : chars.emoji) {
            auto bitmap = rasteriser.render(*pua_to_emoji(pua), size);
            if (!bitmap) continue;
            bitmap->font = font;
            bitmap->pua = pua;
            // One empty pixel on every side keeps filtering from reaching a neighbour.
            bitmap->rect_index = atlas.AddCustomRectFontGlyph(
                font, static_cast<ImWchar>(pua), bitmap->width + 2, bitmap->height + 2,
                bitmap->advance);
            emoji.push_back(std::move(*bitmap));
        }
    }

    atlas.Build();
    unsigned char* pixels = atlas.TexPixelsAlpha8;
    if (pixels == nullptr) return set;
    for (const EmojiBitmap& e : emoji) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(e.rect_index);
        if (!rect->IsPacked()) continue;
        for (int y = 0; y < e.height; ++y) {
            unsigned char* row = pixels + static_cast<std::ptrdiff_t>(rect->Y + 1 + y) * atlas.TexWidth +
                                 rect->X + 1;
            std::copy_n(e.alpha.begin() + static_cast<std::ptrdiff_t>(y) * e.width, e.width, row);
        }
        // Placed like the builder places a glyph: from the top of the line, the font's ascent
        // down to the baseline, then up by the glyph's top.
        for (ImFontGlyph& glyph : e.font->Glyphs) {
            if (glyph.Codepoint != e.pua) continue;
            glyph.X0 = static_cast<float>(e.left - 1);
            glyph.X1 = glyph.X0 + static_cast<float>(e.width + 2);
            glyph.Y0 = std::round(e.font->Ascent) - static_cast<float>(e.top) - 1.0f;
            glyph.Y1 = glyph.Y0 + static_cast<float>(e.height + 2);
        }
    }
    return set;
}

void install_fonts(ImGuiContext* context, std::span<const std::string_view> texts) {
    if (context == nullptr) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    auto it = sets().find(atlas);
    if (it == sets().end() || !holds(*atlas, it->second)) {
        const FontSet set = build_fonts(*atlas, platform::find_font_files(), texts);
        it = sets().insert_or_assign(atlas, set).first;
    }
    ImGui::GetIO().FontDefault = it->second.body;
    ImGui::SetCurrentContext(previous);
}

const FontSet& fonts() {
    static const FontSet none;
    if (ImGui::GetCurrentContext() == nullptr) return none;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const auto it = sets().find(atlas);
    return it != sets().end() && holds(*atlas, it->second) ? it->second : none;
}

}  // namespace trovik::ui
