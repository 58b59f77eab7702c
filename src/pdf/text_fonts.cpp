/*
 * Loads installed TrueType faces, answers which WinAnsi code and Helvetica width a character has,
 * and turns the glyphs one text used into an embedded Type0 font. FontFace::load reads a whole
 * file into memory, rejects anything that is not an sfnt with a glyf table and a Unicode map, and
 * caches the character map, advances and descriptor metrics scaled to thousandths of the em.
 * text_faces loads the preferred files once per process, in the order that text_font_files returns
 * them. EmbeddedFont::store subsets the face's bytes to the used glyphs, deflates them and stores
 * five objects, each later one referring to earlier ones.
 */
#include "pdf/text_fonts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include "pdf/encoding_tables.hpp"
#include "platform/files.hpp"
#include "platform/fonts.hpp"
#include "text/text.hpp"

namespace trovik::pdf {

namespace {

// Holds one FreeType handle; it stays null when initialisation fails, and load then reports an
// error instead of calling FreeType.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// Deleter that lets a unique_ptr free the face on every return path of load.
struct FaceFree {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// The extension test ignores case, so ".TTF" counts; the error_code overload turns a missing or
// unreadable path into false instead of an exception.
bool is_font_file(const std::filesystem::path& path) {
    std::error_code ec;
    return text::equal_ignoring_ascii_case(path.extension().string(), ".ttf") && std::filesystem::is_regular_file(path, ec);
}

#ifndef _WIN32
// Only TrueType outlines can be subset into a font file the page embeds as it is.
std::optional<std::filesystem::path> font_of_family(const char* family) {
    // Keeps the family's regular face only when it is a regular .ttf file.
    auto file = platform::find_regular_font(family);
    if (file && is_font_file(*file)) return file;
    return std::nullopt;
}
#endif

// Order matters: text_faces keeps it, and helvetica_advance reads widths only from the first face.
std::vector<std::filesystem::path> text_font_files() {
    std::vector<std::filesystem::path> files;
#ifdef _WIN32
    for (const char* path : {"C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\seguisym.ttf"}) {
        if (is_font_file(path)) files.emplace_back(path);
    }
#else
    // The first family found with Helvetica's widths, then the one with the widest coverage.
    for (const char* family : {"Liberation Sans", "Arimo", "Arial"}) {
        // The break stops at the first family found, so at most one face with Helvetica's widths
        // is listed.
        if (auto file = font_of_family(family)) {
            files.push_back(*file);
            break;
        }
    }
    if (auto file = font_of_family("DejaVu Sans")) files.push_back(*file);
#endif
    return files;
}

// Helvetica's widths of the printable ASCII codes, for a system without a face of its metrics.
constexpr std::array<std::uint16_t, 95> helvetica_ascii = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
    722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
    278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

// Masks to 16 bits, so callers pass glyph numbers or single UTF-16 units; 65 gives "0041".
std::string hex4(unsigned value) { return fmt::format("{:04X}", value & 0xFFFFu); }

// UTF-16BE hex of a code point, as ToUnicode maps write it.
std::string utf16_hex(char32_t code_point) {
    if (code_point < 0x10000) return hex4(code_point);
    // For U+1F600, v is 0xF600, the high unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 +
    // 0x200 = 0xDE00, giving "D83DDE00".
    const char32_t v = code_point - 0x10000;
    return hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
}

std::expected<std::string, std::string> deflate_bytes(std::string_view data) {
    // compressBound is the worst-case size; compress2 overwrites size with the real length, which
    // the resize then keeps.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return std::unexpected(std::string("Cannot compress the embedded font"));
    }
    out.resize(size);
    return out;
}

// Six capital letters from the glyph set, so the same text gives the same file.
std::string subset_tag(const std::vector<std::uint16_t>& glyphs) {
    // 32-bit FNV-1a, fed the low byte and then the high byte of each glyph; the list comes sorted
    // from a map, so the same set gives the same hash.
    std::uint32_t hash = 2166136261u;
    for (std::uint16_t glyph : glyphs) {
        hash = (hash ^ (glyph & 0xFFu)) * 16777619u;
        hash = (hash ^ (glyph >> 8)) * 16777619u;
    }
    std::string tag;
    // Six base-26 digits of the hash, least significant first, each mapped to 'A'..'Z'.
    for (int k = 0; k < 6; ++k) {
        tag += static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

}  // namespace

std::expected<std::unique_ptr<FontFace>, std::string> FontFace::load(const std::filesystem::path& path) {
    // Created on the first call and kept until exit; every face is read through this one handle.
    static FreeTypeLibrary freetype;
    if (freetype.library == nullptr) return std::unexpected(std::string("Cannot start the font reader"));
    auto bytes = platform::read_file(path);
    if (!bytes) return std::unexpected(fmt::format("Cannot read font {}: {}", platform::display_path(path), bytes.error()));
    auto font = std::make_unique<FontFace>();
    // The bytes move into the face before FreeType sees them, since FT_New_Memory_Face reads from
    // the caller's buffer, and subset_font needs them later.
    font->bytes_ = std::move(*bytes);
    FT_Face raw = nullptr;
    if (FT_New_Memory_Face(freetype.library, reinterpret_cast<const FT_Byte*>(font->bytes_.data()),
                           static_cast<FT_Long>(font->bytes_.size()), 0, &raw) != 0) {
        return std::unexpected(fmt::format("Cannot read font {}", platform::display_path(path)));
    }
    // The FreeType face is freed when load returns; the FontFace keeps only the tables copied out
    // below and the bytes.
    std::unique_ptr<FT_FaceRec_, FaceFree> face(raw);
    // A null buffer makes FT_Load_Sfnt_Table only report the length; failure means the face has no
    // glyf table.
    FT_ULong glyf_length = 0;
    // Only TrueType outlines go into a FontFile2.
    if (!FT_IS_SFNT(face.get()) || FT_Load_Sfnt_Table(face.get(), TTAG_glyf, 0, nullptr, &glyf_length) != 0 ||
        face->units_per_EM == 0 || FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) {
        return std::unexpected(fmt::format("{} is no TrueType font with a Unicode map", platform::display_path(path)));
    }
    // With 2048 units per em the scale is about 0.488, so an advance of 1139 units becomes about
    // 556.
    const double scale = 1000.0 / face->units_per_EM;
    // Glyph numbers are stored as uint16_t, so no more than 0x10000 advances are read.
    const FT_Long glyph_count = std::min<FT_Long>(face->num_glyphs, 0x10000);
    std::vector<FT_Fixed> advances(static_cast<std::size_t>(glyph_count));
    if (FT_Get_Advances(face.get(), 0, static_cast<FT_UInt>(glyph_count), FT_LOAD_NO_SCALE, advances.data()) != 0) {
        return std::unexpected(fmt::format("Cannot read the widths of font {}", platform::display_path(path)));
    }
    font->advances_.reserve(advances.size());
    for (FT_Fixed advance : advances) font->advances_.push_back(static_cast<double>(advance) * scale);
    FT_UInt glyph = 0;
    // Walks the Unicode charmap; FreeType returns glyph 0 once no characters are left, which ends
    // the loop.
    for (FT_ULong code = FT_Get_First_Char(face.get(), &glyph); glyph != 0; code = FT_Get_Next_Char(face.get(), code, &glyph)) {
        // Glyphs past the advance table are dropped, so each mapped glyph has a width.
        if (glyph < font->advances_.size()) font->glyphs_.emplace(static_cast<char32_t>(code), static_cast<std::uint16_t>(glyph));
    }
    const char* name = FT_Get_Postscript_Name(face.get());
    font->postscript_name_ = name != nullptr ? name : "Font";
    // Only the characters a PDF name may hold unescaped.
    std::erase_if(font->postscript_name_, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; });
    Metrics& m = font->metrics_;
    m.bbox[0] = static_cast<double>(face->bbox.xMin) * scale;
    m.bbox[1] = static_cast<double>(face->bbox.yMin) * scale;
    m.bbox[2] = static_cast<double>(face->bbox.xMax) * scale;
    m.bbox[3] = static_cast<double>(face->bbox.yMax) * scale;
    m.ascent = face->ascender * scale;
    m.descent = face->descender * scale;
    // Cap height falls back to the ascent unless an OS/2 table of version 2 or later gives a
    // positive value.
    m.cap_height = m.ascent;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
        os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0) {
        m.cap_height = os2->sCapHeight * scale;
    }
    if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_POST))) {
        // italicAngle is 16.16 fixed point: -786432 gives -12 degrees.
        m.italic_angle = static_cast<double>(post->italicAngle) / 65536.0;
    }
    return font;
}

std::uint16_t FontFace::glyph(char32_t code_point) const {
    const auto found = glyphs_.find(code_point);
    return found == glyphs_.end() ? 0 : found->second;
}

double FontFace::advance(std::uint16_t glyph) const { return glyph < advances_.size() ? advances_[glyph] : 0; }

const std::vector<std::unique_ptr<FontFace>>& text_faces() {
    // The lambda runs once; a file that fails to load is skipped silently, so the list may hold
    // fewer faces than files.
    static const std::vector<std::unique_ptr<FontFace>> faces = [] {
        std::vector<std::unique_ptr<FontFace>> loaded;
        for (const auto& file : text_font_files()) {
            if (auto face = FontFace::load(file)) loaded.push_back(std::move(*face));
        }
        return loaded;
    }();
    return faces;
}

std::optional<unsigned char> win_ansi_code(char32_t code_point) {
    // Printable ASCII keeps its code; control codes and 0x7F get none.
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
    // 0x7F to 0x9F fall through to none here; 0xA0 to 0xFF share their Latin-1 code.
    if (code_point < 0xA0 || code_point > 0xFFFF) return std::nullopt;
    if (code_point <= 0xFF) return static_cast<unsigned char>(code_point);
    // Other BMP characters can only be among the codes 0x80 to 0x9F, which WinAnsi assigns to
    // characters outside Latin-1.
    for (unsigned code = 0x80; code < 0xA0; ++code) {
        if (encoding_data::win_ansi[code] == code_point) return static_cast<unsigned char>(code);
    }
    return std::nullopt;
}

double helvetica_advance(unsigned char code) {
    const auto& faces = text_faces();
    // Liberation Sans, Arimo and Arial have Helvetica's widths.
    if (!faces.empty()) {
        // The code goes to Unicode through the WinAnsi table, then to the first face's glyph.
        const char32_t code_point = encoding_data::win_ansi[code];
        if (const std::uint16_t glyph = faces.front()->glyph(code_point); glyph != 0) return faces.front()->advance(glyph);
    }
    // The built-in table covers only 0x20 to 0x7E; any other code gets 556.
    if (code >= 0x20 && code < 0x7F) return helvetica_ascii[code - 0x20];
    return 556;
}

std::expected<std::string, std::string> subset_font(const FontFace& face, const std::vector<std::uint16_t>& glyphs) {
    // The blob wraps the face's bytes without copying them, so the FontFace must outlive this
    // call; the HarfBuzz face holds its own reference, so the blob can be released at once.
    hb_blob_t* blob = hb_blob_create(face.bytes().data(), static_cast<unsigned>(face.bytes().size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* source = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) {
        hb_face_destroy(source);
        return std::unexpected(std::string("Cannot subset the font"));
    }
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
    // Glyph 0 (.notdef) is always kept, even when the text used none.
    hb_set_add(glyph_set, 0);
    for (std::uint16_t glyph : glyphs) hb_set_add(glyph_set, glyph);
    // Identity-H codes are the glyph numbers, so the subset keeps them.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_face_t* subset = hb_subset_or_fail(source, input);
    hb_subset_input_destroy(input);
    hb_face_destroy(source);
    if (subset == nullptr) return std::unexpected(fmt::format("Cannot subset the font {}", face.postscript_name()));
    hb_blob_t* result = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(result, &length);
    // The bytes are copied out before the blob and subset face are destroyed.
    std::string out(data != nullptr ? data : "", data != nullptr ? length : 0);
    hb_blob_destroy(result);
    hb_face_destroy(subset);
    if (out.empty()) return std::unexpected(fmt::format("Cannot subset the font {}", face.postscript_name()));
    return out;
}

std::expected<ObjectId, std::string> EmbeddedFont::store(Document& document) const {
    std::vector<std::uint16_t> glyphs;
    glyphs.reserve(used_.size());
    // Keys of used_ come in ascending order without duplicates, which the width runs below rely
    // on.
    for (const auto& entry : used_) glyphs.push_back(entry.first);
    auto subset = subset_font(face_, glyphs);
    if (!subset) return std::unexpected(subset.error());
    // Length1 must be the uncompressed size, so it is taken before deflating.
    const std::size_t subset_size = subset->size();
    auto packed = deflate_bytes(*subset);
    if (!packed) return std::unexpected(packed.error());
    const std::string base_font = subset_tag(glyphs) + "+" + face_.postscript_name();

    Dictionary file_dict{{"Length1", Object(subset_size)}, {"Filter", Object::name("FlateDecode")}};
    const ObjectId file = document.store_next(Document::make_stream(std::move(file_dict), std::move(*packed)));

    const FontFace::Metrics& m = face_.metrics();
    Array bbox;
    for (double v : m.bbox) bbox.emplace_back(std::lround(v));
    // Flags 32 is the PDF Nonsymbolic flag.
    const ObjectId descriptor = document.store_next(Object(Dictionary{
        {"Type", Object::name("FontDescriptor")},
        {"FontName", Object::name(base_font)},
        {"Flags", Object(32)},
        {"FontBBox", Object(std::move(bbox))},
        {"ItalicAngle", Object(std::lround(m.italic_angle))},
        {"Ascent", Object(std::lround(m.ascent))},
        {"Descent", Object(std::lround(m.descent))},
        {"CapHeight", Object(std::lround(m.cap_height))},
        {"StemV", Object(80)},
        {"FontFile2", Object::reference(file)},
    }));

    // Consecutive glyphs share one run: [first [w1 w2 ...] ...].
    Array widths;
    for (std::size_t k = 0; k < glyphs.size();) {
        std::size_t end = k + 1;
        while (end < glyphs.size() && glyphs[end] == glyphs[end - 1] + 1) ++end;
        Array run;
        for (std::size_t j = k; j < end; ++j) run.emplace_back(std::lround(face_.advance(glyphs[j])));
        widths.emplace_back(glyphs[k]);
        widths.emplace_back(std::move(run));
        k = end;
    }
    // An Identity CIDToGIDMap, together with Identity-H, makes each two-byte code in the page's
    // text the glyph number itself.
    const ObjectId cid_font = document.store_next(Object(Dictionary{
        {"Type", Object::name("Font")},
        {"Subtype", Object::name("CIDFontType2")},
        {"BaseFont", Object::name(base_font)},
        {"CIDSystemInfo", Object(Dictionary{{"Registry", Object::string("Adobe")},
                                            {"Ordering", Object::string("Identity")},
                                            {"Supplement", Object(0)}})},
        {"FontDescriptor", Object::reference(descriptor)},
        {"W", Object(std::move(widths))},
        {"CIDToGIDMap", Object::name("Identity")},
    }));

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto entry = used_.begin();
    // A bfchar block may hold at most 100 entries, so 250 glyphs give blocks of 100, 100 and 50.
    while (entry != used_.end()) {
        std::string block;
        std::size_t count = 0;
        for (; entry != used_.end() && count < 100; ++entry, ++count) {
            // Maps each glyph's two-byte code to the UTF-16BE of the character first noted for it.
            block += fmt::format("<{}> <{}>\n", hex4(entry->first), utf16_hex(entry->second));
        }
        cmap += fmt::format("{} beginbfchar\n{}endbfchar\n", count, block);
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const ObjectId to_unicode = document.store_next(Document::make_stream(Dictionary{}, std::move(cmap)));

    // The Type0 font is stored last and its id returned; it refers to the descendant font and the
    // ToUnicode map stored above.
    return document.store_next(Object(Dictionary{
        {"Type", Object::name("Font")},
        {"Subtype", Object::name("Type0")},
        {"BaseFont", Object::name(base_font)},
        {"Encoding", Object::name("Identity-H")},
        {"DescendantFonts", Object(Array{Object::reference(cid_font)})},
        {"ToUnicode", Object::reference(to_unicode)},
    }));
}

}  // namespace trovik::pdf
