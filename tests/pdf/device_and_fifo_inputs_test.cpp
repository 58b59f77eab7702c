// Paths that are not regular files, as inputs and as outputs of every operation: a device is
// never read to its end, a FIFO never waited on, and a device given as the output stays as it is.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip_fixtures.hpp"
#include "pdf/converter.hpp"
#include "pdf/creator.hpp"
#include "pdf/merger.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "platform/files.hpp"
#include "support/bounded_child.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Paths = std::vector<std::filesystem::path>;

// Far more than any operation here needs, far less than reading a device to its end takes.
constexpr std::size_t headroom = std::size_t{512} << 20;

std::string refusal(const std::filesystem::path& path, const std::string& kind) {
    return fmt::format("{} is not a regular file ({})", platform::display_path(path), kind);
}

// "" when `message` is `expected`, else a line saying what came instead.
std::string check(const std::string& what, const std::string& message, const std::string& expected) {
    return message == expected ? "" : fmt::format("{}: got \"{}\", wanted \"{}\"\n", what, message, expected);
}

template <class Result>
std::string message_of(const Result& result) {
    return result ? std::string("success") : result.error();
}

struct Special {
    std::string name;  // the node's name in the scratch folder, without extension
    std::string kind;  // what the message says it is
};

// The nodes, each also behind a link that carries the extension an operation looks at.
std::vector<Special> make_specials(const TempDir& dir, bool& devices) {
    std::vector<Special> specials;
    if (::mkfifo((dir / "fifo").c_str(), 0600) == 0) specials.push_back({"fifo", "a FIFO"});
    devices = make_device(dir / "zero", "zero") && make_device(dir / "random", "random");
    if (devices) {
        specials.push_back({"zero", "a character device"});
        specials.push_back({"random", "a character device"});
    }
    for (const Special& special : specials) {
        for (const char* extension : {".pdf", ".txt", ".png", ".rtf", ".odt"}) {
            std::filesystem::create_symlink(special.name, dir / (special.name + extension));
        }
    }
    return specials;
}

TEST(SpecialFiles, InputsThatAreNotRegularFilesAreRefusedByEveryOperation) {
    TempDir dir;
    bool devices = false;
    const std::vector<Special> specials = make_specials(dir, devices);
    ASSERT_FALSE(specials.empty());
    make_numbered_pdf(dir / "good.pdf", 2);
    write_bytes(dir / "good.txt", "Hello");

    const ChildRun run = run_in_bounded_child(headroom, [&] {
        std::string report;
        for (const Special& special : specials) {
            const auto pdf = dir / (special.name + ".pdf");
            const std::string refused = refusal(pdf, special.kind);
            report += check("page count", message_of(load_page_count(pdf)), "Error loading PDF: " + refused);
            report += check("merge, second", message_of(merge_pdfs(Paths{dir / "good.pdf", pdf}, dir / "m.pdf")),
                            fmt::format("Fehler beim Laden von {}: {}", platform::display_path(pdf), refused));
            report += check("merge, first", message_of(merge_pdfs(Paths{pdf, dir / "good.pdf"}, dir / "m.pdf")),
                            fmt::format("Fehler beim Laden von {}: {}", platform::display_path(pdf), refused));
            report += check("split", message_of(split_pdf(pdf, std::vector<PageRange>{{1, 1}}, dir.path())),
                            "Error loading PDF: " + refused);
            const std::uint64_t order[] = {1};
            report += check("reorder", message_of(reorder_pages(pdf, order, dir / "r.pdf")), "Error loading PDF: " + refused);
            report += check("text", message_of(run_conversion(TargetFormat::Text, pdf, dir / "c.txt")),
                            "Error extracting text: PDF error: " + refused);
            for (TargetFormat format : {TargetFormat::Word, TargetFormat::Excel}) {
                const std::string message = message_of(run_conversion(format, pdf, dir / "c.out"));
                if (message.find(refused) == std::string::npos) report += fmt::format("conversion: {}\n", message);
            }
            // Create: a text or picture input stops the run; RTF and ODT inputs are passed over.
            for (const char* extension : {".txt", ".png"}) {
                const auto input = dir / (special.name + extension);
                const std::string message = message_of(create_pdf(Paths{dir / "good.txt", input}, dir / "n.pdf"));
                if (message.find(refusal(input, special.kind)) == std::string::npos) {
                    report += fmt::format("create {}: {}\n", extension, message);
                }
            }
            std::vector<PassedOver> passed_over;
            const Paths inputs{dir / "good.txt", dir / (special.name + ".rtf"), dir / (special.name + ".odt")};
            report += check("create, passing over", message_of(create_pdf(inputs, dir / "n.pdf", &passed_over)), "success");
            for (const PassedOver& file : passed_over) {
                if (file.reason.find(refusal(file.path, special.kind)) == std::string::npos) {
                    report += fmt::format("passed over {}: {}\n", platform::display_path(file.path), file.reason);
                }
            }
            if (passed_over.size() != 2) report += fmt::format("{} passed over\n", passed_over.size());
        }
        return report;
    });
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(run.report, "");
    // Nothing was made from them but the created PDF of the good text.
    EXPECT_FALSE(std::filesystem::exists(dir / "m.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));
    EXPECT_NE(poppler_text(dir / "n.pdf").find("Hello"), std::string::npos);
    if (!devices) GTEST_SKIP() << "no device nodes can be made here: only the FIFO was tried";
}

// A device made in the test's folder stands for the output (as /dev/null would): every
// operation refuses it, names it, and leaves it a device.
TEST(SpecialFiles, AnOutputThatIsADeviceIsRefusedAndLeftAsItWas) {
    TempDir dir;
    if (!make_device(dir / "null.pdf", "null")) GTEST_SKIP() << "no device nodes can be made here";
    std::filesystem::create_symlink("null.pdf", dir / "link.out");
    make_numbered_pdf(dir / "a.pdf", 2);
    write_bytes(dir / "a.txt", "Hello");
    // A split writes "{stem}_{k}.pdf" into the folder.
    std::filesystem::create_directory(dir / "parts");
    ASSERT_TRUE(make_device(dir / "parts" / "a_1.pdf", "null"));

    std::string report;
    for (const auto& output : {dir / "null.pdf", dir / "link.out"}) {
        const std::string refused = refusal(output, "a character device");
        report += check("merge", message_of(merge_pdfs(Paths{dir / "a.pdf", dir / "a.pdf"}, output)),
                        "Fehler beim Speichern: " + refused);
        const std::string created = message_of(create_pdf(Paths{dir / "a.txt"}, output));
        if (created.find(refused) == std::string::npos) report += "create: " + created + "\n";
        const std::uint64_t order[] = {2, 1};
        report += check("reorder", message_of(reorder_pages(dir / "a.pdf", order, output)), "Error saving PDF: " + refused);
        for (TargetFormat format : {TargetFormat::Text, TargetFormat::Word, TargetFormat::Excel}) {
            const std::string converted = message_of(run_conversion(format, dir / "a.pdf", output));
            if (converted.find(refused) == std::string::npos) report += "conversion: " + converted + "\n";
        }
    }
    const std::string split = message_of(split_pdf(dir / "a.pdf", std::vector<PageRange>{{1, 1}}, dir / "parts"));
    if (split.find(refusal(dir / "parts" / "a_1.pdf", "a character device")) == std::string::npos) {
        report += "split: " + split + "\n";
    }
    EXPECT_EQ(report, "");

    for (const auto& node : {dir / "null.pdf", dir / "parts" / "a_1.pdf"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
        EXPECT_EQ(st.st_rdev, ::makedev(1, 3)) << node;
    }
    struct stat link {};
    ASSERT_EQ(::lstat((dir / "link.out").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // Nothing left behind: the inputs, the two nodes, the link and the parts folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 6u);
}

}  // namespace
}  // namespace trovik::pdf
