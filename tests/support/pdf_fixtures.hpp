#pragma once
// PDFs made by a real producer (cairo, which embeds subset fonts), and the helpers tests use
// to run the independent tools (qpdf, poppler's utilities, python readers) on outputs.

#include <filesystem>
#include <string>
#include <vector>

namespace trovik::test {

struct TextRun {
    double x = 72;         // points from the left edge
    double y = 72;         // baseline, points from the TOP edge (cairo's direction)
    std::string text;      // UTF-8
    double size = 12;
    bool bold = false;
    bool italic = false;
    std::string family = "DejaVu Sans";
};

struct FixturePage {
    double width = 595;
    double height = 842;
    std::vector<TextRun> runs;
};

// Writes a PDF with one page per entry, text shown through embedded subset fonts.
void make_cairo_pdf(const std::filesystem::path& path, const std::vector<FixturePage>& pages);

// n pages of the given size, page k (1-based) showing the single line "Page k".
void make_numbered_pdf(const std::filesystem::path& path, int pages, double width = 595,
                       double height = 842);

struct CommandResult {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program (no shell) with the arguments and captures what it prints.
CommandResult run_command(const std::vector<std::string>& argv);

// `qpdf --check`: true when it reports no error (warnings are reported in `why`).
bool qpdf_check(const std::filesystem::path& pdf, std::string* why = nullptr);
// poppler's view of a PDF: page count, size of page k, text of page k.
int poppler_page_count(const std::filesystem::path& pdf);
std::string poppler_page_size(const std::filesystem::path& pdf, int page);  // "595 x 842"
std::string poppler_text(const std::filesystem::path& pdf, int first = 0, int last = 0);

}  // namespace trovik::test
