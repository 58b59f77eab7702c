/*
 * Drives the bench executable through each page operation and conversion and checks the files it
 * writes. Exit code 1 marks a failed operation and prints its message. Exit code 2 marks misuse
 * and prints a usage text that lists every command form. All runs share one temporary folder per
 * test, so the final folder listing shows that no failed run wrote anything.
 */
#include <gtest/gtest.h>

#include "pdf/ops_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

#ifdef TROVIK_BENCH_EXE

namespace trovik::test {
namespace {

using Strings = std::vector<std::string>;

// Taken by value, so putting the executable path in front as the first argument leaves the
// caller's list unchanged.
CommandResult bench(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TROVIK_BENCH_EXE);
    return run_command(arguments);
}

TEST(BenchDriver, RunsEachOperation) {
    TempDir dir;
    // The checks below show that each page of a numbered PDF reads back as "Page N".
    make_numbered_pdf(dir / "a.pdf", 3);
    make_numbered_pdf(dir / "b.pdf", 2);
    auto a = (dir / "a.pdf").string();

    auto count = bench({"pagecount", a});
    EXPECT_EQ(count.exit_code, 0);
    EXPECT_EQ(count.output, "3\n");

    EXPECT_EQ(bench({"merge", (dir / "m.pdf").string(), a, (dir / "b.pdf").string()}).exit_code, 0);
    EXPECT_EQ(poppler_page_count(dir / "m.pdf"), 5);

    std::filesystem::create_directory(dir / "parts");
    // Each range gives one file, named after the source's stem and the range's position in the
    // list. So "3-3" comes first and gives a_1.pdf holding page 3 alone.
    EXPECT_EQ(bench({"split", a, (dir / "parts").string(), "3-3", "1-2"}).exit_code, 0);
    EXPECT_EQ(folder_entries(dir / "parts"), (Strings{"a_1.pdf", "a_2.pdf"}));
    EXPECT_EQ(page_texts(dir / "parts" / "a_1.pdf"), (Strings{"Page 3"}));

    // The order lists 1-based page numbers; "2,3,1" puts page 2 first.
    EXPECT_EQ(bench({"reorder", a, (dir / "r.pdf").string(), "2,3,1"}).exit_code, 0);
    EXPECT_EQ(page_texts(dir / "r.pdf"), (Strings{"Page 2", "Page 3", "Page 1"}));
}

TEST(BenchDriver, FailuresPrintTheMessageAndMisuseTheUsage) {
    TempDir dir;
    make_numbered_pdf(dir / "a.pdf", 2);
    auto a = (dir / "a.pdf").string();

    auto missing = bench({"pagecount", (dir / "missing.pdf").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.output.starts_with("Error loading PDF: ")) << missing.output;
    // A range that passes the last page is a failure with exit code 1, not misuse, and the message
    // names the page total.
    auto invalid = bench({"split", a, dir.path().string(), "2-5"});
    EXPECT_EQ(invalid.exit_code, 1);
    EXPECT_EQ(invalid.output, "Invalid page range: 2-5 (total pages: 2)\n");

    // Cases: no arguments, an unknown command, a missing source, merge with a single input, a
    // range without a dash, a range with a non-number, and an empty entry in the order list. Each
    // must give exit code 2 and the usage text.
    for (const Strings& misuse : {Strings{}, Strings{"unknown", a}, Strings{"pagecount"},
                                  Strings{"merge", "out.pdf", a}, Strings{"split", a, ".", "2"},
                                  Strings{"split", a, ".", "1-x"}, Strings{"reorder", a, "o.pdf", "1,,2"}}) {
        auto result = bench(misuse);
        EXPECT_EQ(result.exit_code, 2) << (misuse.empty() ? "" : misuse[0]);
        EXPECT_TRUE(result.output.starts_with("usage:")) << result.output;
    }
    // The failed split targeted this folder itself, yet a.pdf is still its only entry.
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"a.pdf"}));
}

TEST(BenchDriver, RunsTheConversionsAndListsThemInItsUsage) {
    TempDir dir;
    make_numbered_pdf(dir / "a.pdf", 2);
    auto a = (dir / "a.pdf").string();

    EXPECT_EQ(bench({"convert-text", a, (dir / "a.txt").string()}).exit_code, 0);
    const std::string text = read_bytes(dir / "a.txt");
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
    // Only the ZIP signature is checked, not the contents of the package.
    for (const char* format : {"convert-word", "convert-excel"}) {
        auto out = dir / (std::string(format) + ".out");
        EXPECT_EQ(bench({format, a, out.string()}).exit_code, 0) << format;
        // Both are ZIP packages.
        EXPECT_TRUE(read_bytes(out).starts_with("PK")) << format;
    }

    auto failed = bench({"convert-text", (dir / "missing.pdf").string(), (dir / "m.txt").string()});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_FALSE(failed.output.empty());
    // A conversion that fails leaves no output file.
    EXPECT_FALSE(std::filesystem::exists(dir / "m.txt"));

    // Both too few and too many arguments count as misuse. Either way the usage must list every
    // conversion form and the split form.
    for (const Strings& misuse : {Strings{"convert-text", a}, Strings{"convert-excel", a, "x", "y"}}) {
        auto result = bench(misuse);
        EXPECT_EQ(result.exit_code, 2) << misuse.size();
        EXPECT_TRUE(result.output.starts_with("usage:")) << result.output;
        for (const char* form : {"convert-text SRC OUT", "convert-word SRC OUT", "convert-excel SRC OUT",
                                 "split SRC FOLDER START-END..."}) {
            EXPECT_NE(result.output.find(form), std::string::npos) << form;
        }
    }
}

}  // namespace
}  // namespace trovik::test

#endif
