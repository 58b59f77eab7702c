// Inputs made to exhaust: numbers that would size tables, nesting that would exhaust the
// stack, streams that inflate without end, keys a repair invents.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "pdf/merger.hpp"
#include "pdf/model/document.hpp"
#include "pdf/ops_fixtures.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Paths = std::vector<std::filesystem::path>;

const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string one_page_root = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

// Every page operation on the file: each ends with an output or a message, never a signal.
void run_every_operation(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    (void)load_page_count(pdf);
    (void)split_pdf(pdf, std::vector<PageRange>{{1, 1}}, folder);
    (void)merge_pdfs(Paths{pdf, pdf}, folder / "merged.pdf");
    const std::uint64_t order[] = {1};
    (void)reorder_pages(pdf, order, folder / "reordered.pdf");
}

TEST(HostileInputs, ObjectNumbersSizeNothing) {
    TempDir dir;
    for (std::uint32_t number : {100'000'000u, 2'147'483'647u}) {
        write_bytes(dir / "far.pdf",
                    pdf_with_objects({{1, 0, catalog},
                                      {2, 0, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", number)},
                                      {number, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"}},
                                     "/Root 1 0 R"));
        auto parts = split_pdf(dir / "far.pdf", std::vector<PageRange>{{1, 1}}, dir.path());
        ASSERT_TRUE(parts) << parts.error();
        ASSERT_TRUE(merge_pdfs(Paths{dir / "far.pdf", dir / "far.pdf"}, dir / "merged.pdf"));
        for (const auto& out : {parts->front(), dir / "merged.pdf"}) {
            EXPECT_LT(std::filesystem::file_size(out), 2000u) << number;
            std::string why;
            EXPECT_TRUE(qpdf_check(out, &why)) << why;
        }
        EXPECT_EQ(poppler_page_count(dir / "merged.pdf"), 2);
    }
    // A generation the model cannot hold names no object: the reference reads as null, as one to
    // a missing object does, and the rest of the file reads.
    std::string far = pdf_with_objects({{1, 0, catalog},
                                        {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 /X 4 70000 R >>"},
                                        {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                                        {4, 7, "(far)"}},
                                       "/Root 1 0 R");
    far.replace(far.find("4 7 obj"), 7, "4 70000 obj");
    far.replace(far.find(" 00007 n"), 8, " 70000 n");  // same width: the offsets stay
    write_bytes(dir / "generation.pdf", far);
    auto loaded = Document::load(dir / "generation.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->page_map().size(), 1u);
    const Object* x = loaded->get({2, 0})->as_dictionary()->get("X");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->is_null());
    for (const auto& [id, object] : loaded->objects()) EXPECT_NE(id.number, 4u);
    EXPECT_EQ(load_page_count(dir / "generation.pdf").value_or(0), 1u);
    ASSERT_TRUE(merge_pdfs(Paths{dir / "generation.pdf", dir / "generation.pdf"}, dir / "merged.pdf"));
    std::string why;
    EXPECT_TRUE(qpdf_check(dir / "merged.pdf", &why)) << why;
    EXPECT_EQ(poppler_page_count(dir / "merged.pdf"), 2);
}

// A stream's /Length is any 64-bit number; qpdf seeks by it from the stream's start. One near the
// largest offset is damage to recover from (the stream ends at its endstream), never an
// overflow of the offset.
TEST(HostileInputs, StreamLengthsNearTheLargestOffsetAreDamage) {
    TempDir dir;
    for (const char* length : {"9223372036854775807", "9223372036854775000", "-9223372036854775808"}) {
        write_bytes(dir / "length.pdf",
                    hand_pdf({catalog, one_page_root,
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                              fmt::format("<< /Length {} >>\nstream\nBT /F1 12 Tf (Hi) Tj ET\nendstream", length)}));
        auto count = load_page_count(dir / "length.pdf");
        ASSERT_TRUE(count) << length << ": " << count.error();
        EXPECT_EQ(*count, 1u) << length;
        run_every_operation(dir / "length.pdf", dir.path());
        std::string why;
        EXPECT_TRUE(qpdf_check(dir / "merged.pdf", &why)) << length << ": " << why;
    }
}

TEST(HostileInputs, KeysInventedByRepairNeverReachAnOutput) {
    TempDir dir;
    // A value without its key: qpdf keeps it under /QPDFFake1.
    write_bytes(dir / "damaged.pdf",
                hand_pdf({catalog, one_page_root, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] 42 (x) >>"}));
    Document document = *Document::load(dir / "damaged.pdf");
    for (const auto& [key, value] : document.get({3, 0})->as_dictionary()->entries()) {
        EXPECT_FALSE(key.starts_with("QPDFFake")) << key;
    }
    ASSERT_TRUE(merge_pdfs(Paths{dir / "damaged.pdf", dir / "damaged.pdf"}, dir / "merged.pdf"));
    EXPECT_EQ(read_bytes(dir / "merged.pdf").find("QPDFFake"), std::string::npos);
    EXPECT_EQ(poppler_page_count(dir / "merged.pdf"), 2);
}

TEST(HostileInputs, AStreamThatInflatesWithoutEndIsRefused) {
    TempDir dir;
    // Flate over Flate: about 2.5 KB that inflate to 1 GiB of zeros, made the way a zlib writer
    // streams them (one flushed block repeated), with the checksum of the whole.
    const auto made = run_command({"python3", "-c", R"(
import sys, zlib
mib = 1 << 20
n = 1024
c = zlib.compressobj(9)
head = [c.compress(bytes(mib)) + c.flush(zlib.Z_SYNC_FLUSH) for _ in range(4)]
assert head[2] == head[3]
tail = c.flush()
inner = head[0] + head[1] + head[2] * (n - 2) + tail[:-4] + ((((n * mib) % 65521) << 16) | 1).to_bytes(4, 'big')
sys.stdout.buffer.write(zlib.compress(inner, 9).hex().encode())
)"});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    std::string bomb;
    for (std::size_t i = 0; i + 1 < made.output.size(); i += 2) {
        bomb += static_cast<char>(std::stoi(made.output.substr(i, 2), nullptr, 16));
    }
    ASSERT_LT(bomb.size(), 4096u);
    write_bytes(dir / "bomb.pdf",
                hand_pdf({catalog, one_page_root,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                          stream_body(bomb, "/Filter [/FlateDecode /FlateDecode]")}));
    Document document = *Document::load(dir / "bomb.pdf");
    auto decoded = document.decode_stream(*document.get({4, 0})->as_stream());
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find("MB"), std::string::npos) << decoded.error();
    // The page shows what it stores instead, and the operations carry the stream as it is.
    EXPECT_EQ(document.page_content({3, 0}), bomb);
    run_every_operation(dir / "bomb.pdf", dir.path());
    EXPECT_EQ(read_bytes(dir / "bomb.pdf").size(), std::filesystem::file_size(dir / "bomb.pdf"));

    // What real files hold still decodes: the stream's first layer alone (2 MB from 2.5 KB,
    // beyond the ratio but within the floor).
    Stream first_layer{Dictionary{{"Filter", Object::name("FlateDecode")}}, bomb};
    auto inner = document.decode_stream(first_layer);
    ASSERT_TRUE(inner) << inner.error();
    EXPECT_GT(inner->size(), 1'000'000u);
}

TEST(HostileInputs, NestingAMillionDeepIsBounded) {
    TempDir dir;
    constexpr std::size_t levels = 1'000'000;
    const std::string arrays = std::string(levels, '[') + std::string(levels, ']');
    const std::string dicts = [&] {
        std::string out;
        out.reserve(levels * 8);
        for (std::size_t i = 0; i < levels; ++i) out += "<< /A ";
        for (std::size_t i = 0; i < levels; ++i) out += ">> ";
        return out;
    }();
    for (const std::string* nested : {&arrays, &dicts}) {
        write_bytes(dir / "deep.pdf",
                    hand_pdf({catalog, one_page_root,
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Deep 4 0 R >>", *nested}));
        if (nested == &arrays) {
            run_every_operation(dir / "deep.pdf", dir.path());
        } else {
            auto parts = split_pdf(dir / "deep.pdf", std::vector<PageRange>{{1, 1}}, dir.path());
            if (parts) {
                EXPECT_EQ(poppler_page_count(parts->front()), 1);
            }
        }
    }
}

}  // namespace
}  // namespace trovik::pdf

namespace trovik::pdf {
namespace {

// A page tree, an outline and a name tree each a chain of `levels` objects, the one page at
// the bottom of the tree, the one destination at the bottom of the names.
std::string deep_trees(std::uint32_t levels) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets{0};
    auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size() - 1, body);
    };
    const std::uint32_t tree = 10, outline = tree + levels, names = outline + levels, page = names + levels;
    add(fmt::format("<< /Type /Catalog /Pages {} 0 R /Outlines {} 0 R /Names << /Dests {} 0 R >> >>", tree,
                    outline, names));
    for (int i = 2; i < 10; ++i) add("null");
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t kid = i + 1 < levels ? tree + i + 1 : page;
        add(fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 7 >>", kid));
    }
    for (std::uint32_t i = 0; i < levels; ++i) {
        std::string item = fmt::format("<< /Title (Level {})", i);
        if (i + 1 < levels) item += fmt::format(" /First {0} 0 R /Last {0} 0 R /Count 1", outline + i + 1);
        if (i + 1 == levels) item += " /Dest (bottom)";
        add(item + " >>");
    }
    for (std::uint32_t i = 0; i < levels; ++i) {
        add(i + 1 < levels ? fmt::format("<< /Kids [{} 0 R] >>", names + i + 1)
                           : fmt::format("<< /Names [(bottom) [{} 0 R /Fit]] >>", page));
    }
    add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 100 100] >>", page - 1 - 2 * levels));
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size());
    for (std::size_t i = 1; i < offsets.size(); ++i) out += fmt::format("{:010} 00000 n \n", offsets[i]);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size(), xref);
    return out;
}

// Every walk of page trees, outlines and name trees is a loop; the depth is what qpdf loads
// quickly (its own load grows faster than linearly with such chains).
TEST(HostileInputs, DeepPageTreesOutlinesAndNameTreesAreWalkedInLoops) {
    TempDir dir;
    write_bytes(dir / "deep.pdf", deep_trees(1'000));
    auto count = load_page_count(dir / "deep.pdf");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 1u);
    auto parts = split_pdf(dir / "deep.pdf", std::vector<PageRange>{{1, 1}}, dir.path());
    ASSERT_TRUE(parts) << parts.error();
    ASSERT_TRUE(merge_pdfs(Paths{dir / "deep.pdf", dir / "deep.pdf"}, dir / "merged.pdf"));
    const std::uint64_t order[] = {1};
    ASSERT_TRUE(reorder_pages(dir / "deep.pdf", order, dir / "reordered.pdf"));
    Document part = *Document::load(parts->front());
    EXPECT_EQ(part.page_map().size(), 1u);
    // The part's tree tells the truth all the way down.
    const Dictionary* root = part.resolve_dictionary(*part.resolve_dictionary(*part.trailer().get("Root"))->get("Pages"));
    EXPECT_EQ(root->get("Count")->as_integer(), 1);
}

}  // namespace
}  // namespace trovik::pdf
