#include "pdf/font_text.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <set>

#include "text/text.hpp"

namespace trovik::pdf {
namespace {

TEST(FontText, GlyphNames) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"A", "A"},
        {"eacute", "\xC3\xA9"},
        {"quoteright", "\xE2\x80\x99"},
        {"Euro", "\xE2\x82\xAC"},
        {"fi", "\xEF\xAC\x81"},
        {"uni0041", "A"},
        {"uni00660069", "fi"},
        {"u1F600", "\xF0\x9F\x98\x80"},
        {"a.sc", "a"},
        {"uniD800", std::nullopt},  // a surrogate is no character
        {"uni004", std::nullopt},
        {"g123", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(glyph_name_text(name), expected) << name;
}

TEST(FontText, BaseEncodingsDifferWhereTheyShould) {
    struct Case {
        BaseEncoding base;
        unsigned char code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {BaseEncoding::WinAnsi, 0x80, "\xE2\x82\xAC"}, {BaseEncoding::WinAnsi, 0xE4, "\xC3\xA4"},
        {BaseEncoding::WinAnsi, 0x81, ""},             {BaseEncoding::MacRoman, 0x8A, "\xC3\xA4"},
        {BaseEncoding::MacRoman, 0xDB, "\xC2\xA4"},    {BaseEncoding::Standard, 0x27, "\xE2\x80\x99"},
        {BaseEncoding::Standard, 0xE8, "\xC5\x81"},    {BaseEncoding::Standard, 0xE4, ""},
        {BaseEncoding::PdfDoc, 0xA0, "\xE2\x82\xAC"},  {BaseEncoding::PdfDoc, 0x93, "\xEF\xAC\x81"},
        {BaseEncoding::PdfDoc, 0x41, "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(byte_encoding(c.base)[c.code], c.text) << int(c.code);
}

TEST(FontText, ToUnicodeWithMixedCodeLengths) {
    auto map = ToUnicodeMap::parse(
        "%!PS comment\n1 begincodespacerange <00> <7F> endcodespacerange\n"
        "1 begincodespacerange <8000> <FFFF> endcodespacerange\n"
        "2 beginbfchar <41> <0042> <8001> /eacute endbfchar\n"
        "1 beginbfrange <80FE> <8100> <00E0> endbfrange\n");
    FontDecoder decoder = FontDecoder::mapped(map, 1, std::nullopt);
    // 41 | 8001 | 80FF | 8100 | 7E (unmapped) | a lone 80 at the end
    EXPECT_EQ(decoder.decode(std::string("\x41\x80\x01\x80\xFF\x81\x00\x7E\x80", 9)),
              "B\xC3\xA9\xC3\xA1\xC3\xA2\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(FontText, ToUnicodeWithManyRanges) {
    // Thousands of ranges as CJK maps hold them, in no order, one repeated, one nested.
    std::string cmap = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n5001 beginbfrange\n";
    for (int k = 4999; k >= 0; --k) {
        char line[64];
        std::snprintf(line, sizeof line, "<%04X> <%04X> <%04X>\n", 4 * k, 4 * k + 1, 0x4E00 + 2 * k);
        cmap += line;
    }
    cmap += "<0000> <0001> <0041> <00F2> <01FF> <0061>\nendbfrange\n";
    FontDecoder decoder = FontDecoder::mapped(ToUnicodeMap::parse(cmap), 2, std::nullopt);
    // 0000 and 0001 keep their first range; 0002 lies in none; 0101 is in the wide range and
    // in a narrow one inside it, which serves; 0112 only in the wide one.
    EXPECT_EQ(decoder.decode(std::string("\x00\x00\x00\x01\x00\x02\x00\x10\x13\x89\x01\x01\x01\x12", 14)),
              "\xE4\xB8\x80\xE4\xB8\x81\xEF\xBF\xBD\xE4\xB8\x88\xE5\x9F\x85\xE4\xBA\x81\xC2\x81");
}

// Overlapping ranges of both forms, arrays shorter than their ranges, two code lengths: every
// code finds what a reader that tries each range in turn finds (the range that starts last and
// holds the code; an array holds no more codes than entries).
TEST(FontText, ToUnicodeRangesServeAsAScanOfThemAllWould) {
    struct Written {
        unsigned low, high;
        bool array;
        unsigned entries;  // array form
        unsigned target;
    };
    std::vector<Written> ranges;
    unsigned state = 12345;
    auto next = [&](unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    for (int k = 0; k < 300; ++k) {
        unsigned low = next(0x900);
        unsigned width = k % 10 == 0 ? next(0x800) : next(12);
        ranges.push_back({low, std::min(low + width, 0xFFFFu), k % 3 == 0, 1 + next(8), 0x4E00 + 16u * static_cast<unsigned>(k)});
    }
    std::string cmap = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n300 beginbfrange\n";
    for (const auto& r : ranges) {
        cmap += fmt::format("<{:04X}> <{:04X}> ", r.low, r.high);
        if (r.array) {
            cmap += "[";
            for (unsigned e = 0; e < r.entries; ++e) cmap += fmt::format("<{:04X}>", r.target + e);
            cmap += "]\n";
        } else {
            cmap += fmt::format("<{:04X}>\n", r.target);
        }
    }
    // One-byte codes of a second code space, beside and inside the two-byte ones.
    cmap += "endbfrange\n2 beginbfrange <05> <09> <0061> <07> <08> [<0041>] endbfrange\n";
    const auto map = ToUnicodeMap::parse(cmap);

    auto expected = [&](unsigned code) -> std::optional<std::string> {
        const Written* best = nullptr;
        std::set<unsigned> lows;
        for (const auto& r : ranges) {
            // Of ranges that start at one code, only the first one written counts.
            if (!lows.insert(r.low).second) continue;
            unsigned last = r.array ? std::min(r.high, r.low + r.entries - 1) : r.high;
            if (code >= r.low && code <= last && (!best || r.low > best->low)) best = &r;
        }
        if (!best) return std::nullopt;
        std::string out;
        text::append_utf8(out, best->target + (code - best->low));
        return out;
    };
    for (unsigned code = 0; code < 0x1200; ++code) {
        ASSERT_EQ(map.lookup({code, 2}), expected(code)) << std::hex << code;
    }
    EXPECT_EQ(map.lookup({0x06, 1}), "b");
    EXPECT_EQ(map.lookup({0x07, 1}), "A");
    EXPECT_EQ(map.lookup({0x08, 1}), "d");  // past the array: the wider range serves
    EXPECT_EQ(map.lookup({0x0A, 1}), std::nullopt);
    EXPECT_EQ(map.lookup({0x0006, 2}), expected(0x0006));
}

// One wide range in array form beside 200,000 narrow ones: each lookup is a search, not a scan
// of every range (a scan of them all for each of the 100,000 codes took minutes).
TEST(FontText, ToUnicodeWideArrayRangeBesideManyNarrowOnes) {
    std::string cmap = "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n";
    cmap += "1 beginbfrange <00000000> <FFFFFFFF> [<0041>] endbfrange\n200000 beginbfrange\n";
    for (unsigned k = 0; k < 200000; ++k) cmap += fmt::format("<{:08X}> <{:08X}> <0042>\n", 0x100000 + 4 * k, 0x100000 + 4 * k);
    cmap += "endbfrange\n";
    const auto map = ToUnicodeMap::parse(cmap);
    std::size_t mapped = 0;
    for (unsigned code = 0; code < 100000; ++code) {
        if (map.lookup({0x200000 + 2 * code + 1, 4})) ++mapped;
    }
    EXPECT_EQ(mapped, 0u);
    EXPECT_EQ(map.lookup({0, 4}), "A");
    EXPECT_EQ(map.lookup({1, 4}), std::nullopt);
    EXPECT_EQ(map.lookup({0x100000 + 4 * 199999, 4}), "B");
    EXPECT_EQ(map.lookup({0x100000 + 4 * 199999 + 1, 4}), std::nullopt);
}

// A destination longer than the CMap format allows (512 bytes) is cut there, never in the middle
// of a surrogate pair; a "uni" glyph name of more groups likewise.
TEST(FontText, ToUnicodeDestinationsAreCutAtTheFormatsLimit) {
    std::string long_target;
    for (int k = 0; k < 50000; ++k) long_target += "0041";
    std::string pairs;  // U+1F600 as D83D DE00, then an odd offset so that a pair straddles the cut
    pairs += "0042";
    for (int k = 0; k < 300; ++k) pairs += "D83DDE00";
    std::string name = "uni";
    for (int k = 0; k < 5000; ++k) name += "0043";
    const auto map = ToUnicodeMap::parse("3 beginbfchar <01> <" + long_target + "> <02> <" + pairs + "> <03> /" + name +
                                         " endbfchar\n1 beginbfrange <10> <12> <" + long_target + "> endbfrange\n"
                                         "1 beginbfrange <20> <21> [<" + long_target + "> <0044>] endbfrange");
    EXPECT_EQ(map.lookup({0x01, 1}), std::string(256, 'A'));
    const std::string smiley = "\xF0\x9F\x98\x80";
    std::string cut_pairs = "B";
    for (int k = 0; k < 127; ++k) cut_pairs += smiley;
    EXPECT_EQ(map.lookup({0x02, 1}), cut_pairs);
    EXPECT_EQ(map.lookup({0x03, 1}), std::string(256, 'C'));
    EXPECT_EQ(map.lookup({0x12, 1}), std::string(255, 'A') + "C");
    EXPECT_EQ(map.lookup({0x20, 1}), std::string(256, 'A'));
    EXPECT_EQ(map.lookup({0x21, 1}), "D");
}

// A range whose destination array is empty maps nothing (the fuzzer found it read as a string
// destination with no units).
TEST(FontText, ToUnicodeRangeWithAnEmptyArrayMapsNothing) {
    auto map = ToUnicodeMap::parse("1 beginbfrange <01> <02> [] <03> <04> [<0041>] endbfrange");
    EXPECT_EQ(map.lookup({0x01, 1}), std::nullopt);
    EXPECT_EQ(map.lookup({0x03, 1}), "A");
    EXPECT_EQ(FontDecoder::mapped(map, 1, std::nullopt).decode("\x01\x03"), "\xEF\xBF\xBD" "A");
}

TEST(FontText, ToUnicodeGapsFallBackToTheEncodingOfSimpleFonts) {
    auto map = ToUnicodeMap::parse("1 beginbfchar <41> <005A> endbfchar");
    FontDecoder decoder = FontDecoder::mapped(map, 1, byte_encoding(BaseEncoding::WinAnsi));
    EXPECT_EQ(decoder.decode("AB\x80"), "ZB\xE2\x82\xAC");
    // Without code-space ranges a composite font reads two bytes per code.
    FontDecoder composite = FontDecoder::mapped(ToUnicodeMap::parse("1 beginbfchar <0041> <0061> endbfchar"), 2, std::nullopt);
    EXPECT_EQ(composite.decode(std::string("\0A\0B", 4)), "a\xEF\xBF\xBD");
}

TEST(FontText, ToUnicodeTokenizerEndsOnAMillionStrayDelimiters) {
    for (char stray : {')', '>'}) {
        auto map = ToUnicodeMap::parse(std::string(1000000, stray) + " 1 beginbfchar <41> <0042> endbfchar");
        EXPECT_EQ(FontDecoder::mapped(map, 1, std::nullopt).decode("A"), "B") << stray;
    }
    // Deeply nested strings are read by counting, not by recursion.
    auto nested = ToUnicodeMap::parse(std::string(1000000, '(') + " 1 beginbfchar <41> <0042> endbfchar");
    EXPECT_TRUE(nested.empty());
}

TEST(FontText, SimpleFontsReadOneBytePerCodeWhateverTheCodeSpace) {
    auto map = ToUnicodeMap::parse("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                   "2 beginbfchar <54> <0054> <0068> <0068> endbfchar");
    // Both one-byte sources and two-byte sources that stand for one-byte codes serve.
    EXPECT_EQ(FontDecoder::mapped_simple(map, std::nullopt).decode("ThT"), "ThT");
    // Read by the code space, the same bytes are one unmapped two-byte code and a lone byte.
    EXPECT_EQ(FontDecoder::mapped(map, 2, std::nullopt).decode("ThT"), "\xEF\xBF\xBDT");
}

TEST(FontText, DifferencesOverrideTheBase) {
    ByteEncoding encoding = byte_encoding(BaseEncoding::WinAnsi);
    apply_differences(encoding, {{65, "Lslash"}, {66, "unknownglyph"}, {300, "A"}});
    FontDecoder decoder = FontDecoder::simple(encoding);
    EXPECT_EQ(decoder.decode("ABC"), "\xC5\x81\xEF\xBF\xBD" "C");
}

}  // namespace
}  // namespace trovik::pdf
