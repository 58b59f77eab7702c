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
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "ui/emoji.hpp"

namespace trovik::ui {

namespace {

using CharSet = std::bitset<0x10000>;

// What each atlas holds; a context draws with the set of its own atlas.
struct AtlasFonts {
    FontSet set;
    platform::FontFiles files;
    CharSet chars;             // BMP characters asked for (built or pending)
    std::set<char32_t> emoji;  // as PUA code points
    float scale = 1.0f;        // pixels per point the glyphs are rasterised at
    bool pending = false;      // characters asked for since the last build
};

std::map<const ImFontAtlas*, AtlasFonts>& sets() {
    static std::map<const ImFontAtlas*, AtlasFonts> built;
    return built;
}

std::future<void>& preparation() {
    static std::future<void> running;
    return running;
}

void wait_for_preparation() {
    if (preparation().valid()) preparation().get();
}

// fontconfig takes a noticeable time to answer: once a run is enough.
const platform::FontFiles& system_font_files() {
    static const platform::FontFiles files = platform::find_font_files();
    return files;
}

// Whether `set` is still what `atlas` holds (an atlas may have been cleared or rebuilt since).
bool holds(const ImFontAtlas& atlas, const FontSet& set) {
    return atlas.IsBuilt() && atlas.Fonts.Size == 4 && atlas.Fonts[0] == set.body &&
           atlas.Fonts[1] == set.heading && atlas.Fonts[2] == set.cell_large &&
           atlas.Fonts[3] == set.cell_small;
}

// What any text may need before it is seen: Latin with its European extensions (file names,
// messages). Every other character joins when a text that shows it is drawn.
constexpr ImWchar base_ranges[][2] = {
    {0x0020, 0x017F},  // Latin, Latin-1, Latin Extended-A
    {0x2010, 0x2027},  // dashes, quotes, bullet, ellipsis
    {0xFFFD, 0xFFFD},
};

// Blocks taken whole when one of their characters is needed, so that a name in one of these
// scripts brings its neighbours along instead of one rebuild per new letter.
constexpr ImWchar whole_blocks[][2] = {
    {0x0180, 0x024F},  // Latin Extended-B
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x052F},  // Cyrillic
    {0x0590, 0x05FF},  // Hebrew
    {0x0600, 0x06FF},  // Arabic
    {0x1E00, 0x1EFF},  // Latin Extended Additional
    {0x2000, 0x206F},  // general punctuation
    {0xFE70, 0xFEFF},  // Arabic presentation forms B
};

// Font files and glyph ranges must outlive the atlas, which keeps pointers to both.
const std::string* font_bytes(const std::filesystem::path& path) {
    static std::mutex guard;
    const std::lock_guard lock(guard);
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
    CharSet bmp;
    std::set<char32_t> emoji;  // as PUA code points
};

// Adds what `display` (a text as display_text gives it) needs, with the whole block of a
// script when `blocks`; true when something was new.
bool add_characters(TextCharacters& chars, std::string_view display, bool blocks) {
    bool added = false;
    for (char32_t c : decode_utf8(display)) {
        if (pua_to_emoji(c)) {
            added |= chars.emoji.insert(c).second;
        } else if (c >= 0x20 && c < 0x10000 && !chars.bmp.test(c)) {
            added = true;
            bool in_block = false;
            for (const auto& [first, last] : whole_blocks) {
                if (!blocks) break;
                if (c < first || c > last) continue;
                for (char32_t k = first; k <= last; ++k) chars.bmp.set(k);
                in_block = true;
            }
            if (!in_block) chars.bmp.set(c);
        }
    }
    return added;
}

TextCharacters characters_of(std::span<const std::string_view> texts) {
    TextCharacters chars;
    for (const auto& [first, last] : base_ranges) {
        for (char32_t c = first; c <= last; ++c) chars.bmp.set(c);
    }
    // The known texts need only their own characters: the atlas stays small for the first frame.
    for (std::string_view text : texts) add_characters(chars, display_text(text), false);
    return chars;
}

std::vector<ImWchar> to_ranges(const CharSet& set) {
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

// One source font of an atlas font. A rebuild hands each source to the font it fed before, so
// that the font objects, which contexts point at, stay the same.
void add_source(ImFontAtlas& atlas, ImFontConfig config, const std::string& bytes, ImFont*& font) {
    config.FontData = const_cast<char*>(bytes.data());
    config.FontDataSize = static_cast<int>(bytes.size());
    config.FontDataOwnedByAtlas = false;
    if (font == nullptr) {
        font = atlas.AddFont(&config);
        return;
    }
    config.DstFont = font;
    atlas.ConfigData.push_back(config);
}

void add_font(ImFontAtlas& atlas, const std::vector<const std::string*>& sources, float size,
              const ImWchar* ranges, ImFont*& font) {
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    config.SizePixels = size;
    config.GlyphRanges = ranges;
    if (sources.empty() || sources.front() == nullptr) {
        if (font == nullptr) font = atlas.AddFontDefault(&config);
        return;
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i] == nullptr) continue;
        // Each source fills only the glyphs that the ones before it lack.
        config.MergeMode = i > 0;
        add_source(atlas, config, *sources[i], font);
    }
}

// Builds `chars` into `atlas` at `scale` pixels per point. With `reuse`, the fonts of that set
// are filled again instead of new ones made.
FontSet build(ImFontAtlas& atlas, const platform::FontFiles& files, const TextCharacters& chars, float scale,
              const FontSet* reuse) {
    if (reuse != nullptr) {
        atlas.ClearInputData();
        atlas.ClearTexData();
    } else {
        atlas.Clear();
    }
    atlas.FontBuilderIO = ImFontAtlasGetBuilderForStbTruetype();
    std::vector<const std::string*> sources{files.sans ? font_bytes(*files.sans) : nullptr};
    const std::string* symbols = files.symbols ? font_bytes(*files.symbols) : nullptr;
    if (sources.front() != nullptr) {
        sources.push_back(symbols);
        for (const auto& fallback : files.fallbacks) sources.push_back(font_bytes(fallback));
    }
    const ImWchar* ranges = stored_ranges(to_ranges(chars.bmp));

    FontSet set = reuse != nullptr ? *reuse : FontSet{};
    add_font(atlas, sources, body_font_size * scale, ranges, set.body);
    add_font(atlas, sources, heading_font_size * scale, ranges, set.heading);
    add_font(atlas, sources, cell_large_font_size * scale, ranges, set.cell_large);
    add_font(atlas, sources, cell_small_font_size * scale, ranges, set.cell_small);

    EmojiRasteriser rasteriser(symbols);
    std::vector<EmojiBitmap> emoji;
    for (auto [font, size] : {std::pair{set.body, body_font_size}, std::pair{set.heading, heading_font_size},
                              std::pair{set.cell_large, cell_large_font_size},
                              std::pair{set.cell_small, cell_small_font_size}}) {
        if (font == nullptr) continue;
        for (char32_t pua : chars.emoji) {
            auto bitmap = rasteriser.render(*pua_to_emoji(pua), size * scale);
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

}  // namespace

FontSet build_fonts(ImFontAtlas& atlas, const platform::FontFiles& files,
                    std::span<const std::string_view> texts) {
    return build(atlas, files, characters_of(texts), 1.0f, nullptr);
}

void prepare_fonts(ImFontAtlas& atlas, std::vector<std::string_view> texts) {
    wait_for_preparation();
    // Deferred: the program runs on one thread, so the build happens when the first context
    // installs its fonts, before the window is shown.
    preparation() = std::async(std::launch::deferred, [&atlas, texts = std::move(texts)] {
        AtlasFonts fonts;
        fonts.files = system_font_files();
        const TextCharacters chars = characters_of(texts);
        fonts.chars = chars.bmp;
        fonts.emoji = chars.emoji;
        fonts.set = build(atlas, fonts.files, chars, 1.0f, nullptr);
        sets().insert_or_assign(&atlas, std::move(fonts));
    });
}

void install_fonts(ImGuiContext* context, std::span<const std::string_view> texts) {
    if (context == nullptr) return;
    wait_for_preparation();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    auto it = sets().find(atlas);
    if (it == sets().end() || !holds(*atlas, it->second.set)) {
        AtlasFonts fonts;
        fonts.files = system_font_files();
        const TextCharacters chars = characters_of(texts);
        fonts.chars = chars.bmp;
        fonts.emoji = chars.emoji;
        fonts.set = build(*atlas, fonts.files, chars, 1.0f, nullptr);
        it = sets().insert_or_assign(atlas, std::move(fonts)).first;
    }
    ImGui::GetIO().FontDefault = it->second.set.body;
    ImGui::GetIO().FontGlobalScale = 1.0f / it->second.scale;
    ImGui::SetCurrentContext(previous);
}

void request_glyphs(std::string_view display) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    wait_for_preparation();
    const auto it = sets().find(ImGui::GetIO().Fonts);
    if (it == sets().end()) return;
    AtlasFonts& fonts = it->second;
    // The common case, every frame for every text: all there.
    bool missing = false;
    for (char32_t c : decode_utf8(display)) {
        const bool known = pua_to_emoji(c) ? fonts.emoji.contains(c) : c < 0x20 || c > 0xFFFF || fonts.chars.test(c);
        if (!known) {
            missing = true;
            break;
        }
    }
    if (!missing) return;
    TextCharacters chars{fonts.chars, fonts.emoji};
    if (add_characters(chars, display, true)) {
        fonts.chars = chars.bmp;
        fonts.emoji = std::move(chars.emoji);
        fonts.pending = true;
    }
}

bool refresh_fonts(ImGuiContext* context, float scale) {
    if (context == nullptr || !(scale > 0.0f) || !std::isfinite(scale)) return false;
    wait_for_preparation();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    bool rebuilt = false;
    const auto it = sets().find(atlas);
    if (it != sets().end() && holds(*atlas, it->second.set) && !atlas->Locked &&
        (it->second.pending || it->second.scale != scale)) {
        AtlasFonts& fonts = it->second;
        fonts.pending = false;
        fonts.scale = scale;
        fonts.set = build(*atlas, fonts.files, TextCharacters{fonts.chars, fonts.emoji}, scale, &fonts.set);
        ImGui::GetIO().FontDefault = fonts.set.body;
        ImGui::GetIO().FontGlobalScale = 1.0f / scale;
        rebuilt = true;
    }
    ImGui::SetCurrentContext(previous);
    return rebuilt;
}

float font_scale() {
    if (ImGui::GetCurrentContext() == nullptr) return 1.0f;
    const auto it = sets().find(ImGui::GetIO().Fonts);
    return it != sets().end() ? it->second.scale : 1.0f;
}

bool sans_has_glyph(char32_t c) {
    static const std::optional<CharSet> covered = []() -> std::optional<CharSet> {
        const platform::FontFiles& files = system_font_files();
        const std::string* bytes = files.sans ? font_bytes(*files.sans) : nullptr;
        FT_Library library = nullptr;
        if (bytes == nullptr || FT_Init_FreeType(&library) != 0) return std::nullopt;
        FT_Face face = nullptr;
        std::optional<CharSet> set;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                               static_cast<FT_Long>(bytes->size()), 0, &face) == 0) {
            set.emplace();
            FT_UInt index = 0;
            for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
                if (code < 0x10000) set->set(code);
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return set;
    }();
    // Without a readable font nothing is known to be missing.
    return !covered || (c < 0x10000 && covered->test(c));
}

const FontSet& fonts() {
    static const FontSet none;
    if (ImGui::GetCurrentContext() == nullptr) return none;
    wait_for_preparation();
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const auto it = sets().find(atlas);
    return it != sets().end() && holds(*atlas, it->second.set) ? it->second.set : none;
}

}  // namespace trovik::ui
