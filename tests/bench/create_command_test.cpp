/*
 * Runs the bench executable's create command. Two text files become a PDF with one page each, in
 * argument order. A missing input exits 1 with the system's error text. A create call given only
 * an output path exits 2. Neither failed run leaves x.pdf behind.
 */
#include <gtest/gtest.h>

#include "pdf/ops_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

#ifdef TROVIK_BENCH_EXE

namespace trovik::test {
namespace {

using Strings = std::vector<std::string>;

TEST(BenchDriver, CreatesAPdfFromTextFiles) {
    TempDir dir;
    write_bytes(dir / "a.txt", "first");
    write_bytes(dir / "b.txt", "second");
    auto made = run_command({TROVIK_BENCH_EXE, "create", (dir / "out.pdf").string(), (dir / "a.txt").string(),
                             (dir / "b.txt").string()});
    EXPECT_EQ(made.exit_code, 0) << made.output;
    EXPECT_EQ(page_texts(dir / "out.pdf"), (Strings{"first", "second"}));

    auto failed = run_command({TROVIK_BENCH_EXE, "create", (dir / "x.pdf").string(), (dir / "gone.txt").string()});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.output, "Cannot read " + (dir / "gone.txt").string() + ": No such file or directory (os error 2)\n");
    auto misuse = run_command({TROVIK_BENCH_EXE, "create", (dir / "x.pdf").string()});
    EXPECT_EQ(misuse.exit_code, 2);
    // This check comes after both the failed run and the misused run, so neither of them may leave
    // x.pdf behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf"));
}

}  // namespace
}  // namespace trovik::test

#endif
