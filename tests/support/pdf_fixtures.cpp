/*
 * Makes test PDFs with cairo, drawing text runs page by page, and queries external tools through
 * run_command. run_command forks, execs a program with stdout and stderr merged into one pipe, and
 * returns that output with an exit code. The qpdf and poppler helpers (pdfinfo, pdftotext) are
 * built on it and parse the text those tools print, returning -1 or an empty string when the
 * output cannot be read.
 */
#include "support/pdf_fixtures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace trovik::test {

void make_cairo_pdf(const std::filesystem::path& path, const std::vector<FixturePage>& pages) {
    // Cairo needs a size when the surface is created, so an empty page list is refused.
    if (pages.empty()) throw std::invalid_argument("a PDF needs a page");
    // The surface starts at the first page's size; each page sets its own size again in the loop
    // below before anything is drawn on it.
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.c_str(), pages.front().width, pages.front().height);
    cairo_t* cr = cairo_create(surface);
    for (const auto& page : pages) {
        // The new size takes effect for the page being drawn, so pages of mixed sizes come out
        // right.
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        for (const auto& run : page.runs) {
            cairo_select_font_face(cr, run.family.c_str(),
                                   run.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                   run.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, run.size);
            cairo_move_to(cr, run.x, run.y);
            cairo_show_text(cr, run.text.c_str());
        }
        // Ends the current page; the next run of the loop draws on a fresh page.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the file out, so the status is read only after it, when write errors have
    // surfaced, and a failure throws cairo's message.
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
}

void make_numbered_pdf(const std::filesystem::path& path, int pages, double width, double height) {
    std::vector<FixturePage> list;
    // Each page shows "Page k" at the same place, so pages=3 gives "Page 1", "Page 2", and "Page
    // 3".
    for (int k = 1; k <= pages; ++k) {
        FixturePage page{width, height, {}};
        page.runs.push_back(TextRun{72, 100, "Page " + std::to_string(k)});
        list.push_back(page);
    }
    make_cairo_pdf(path, list);
}

CommandResult run_command(const std::vector<std::string>& argv) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // In the child, both output streams go into the pipe, and stdin is /dev/null, so a tool that
    // asks for input reads end of file instead of waiting.
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    // The pipe is drained to end of file before waitpid, so large output cannot block the child.
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal is reported as 128 plus its number, the same way as in run_in_bounded_child.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool qpdf_check(const std::filesystem::path& pdf, std::string* why) {
    auto r = run_command({"qpdf", "--check", pdf.string()});
    // why receives the full combined output, whatever the result.
    if (why) *why = r.output;
    // 0: no problems; 3: warnings only. Anything else is an error.
    return r.exit_code == 0;
}

int poppler_page_count(const std::filesystem::path& pdf) {
    auto r = run_command({"pdfinfo", pdf.string()});
    // The leading newline makes the match start a line; the offset of 7 skips "\nPages:", and stoi
    // skips the spaces that follow.
    auto at = r.output.find("\nPages:");
    if (r.exit_code != 0 || at == std::string::npos) return -1;
    return std::stoi(r.output.substr(at + 7));
}

std::string poppler_page_size(const std::filesystem::path& pdf, int page) {
    auto p = std::to_string(page);
    auto r = run_command({"pdfinfo", "-f", p, "-l", p, pdf.string()});
    // "Page    2 size: 300 x 400 pts"
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find(" size: ");
        // Only lines that begin with "Page" and contain " size: " are read; the first such line
        // decides the result.
        if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
        double w = 0, h = 0;
        // Output that does not parse gives an empty string, the same as when no size line is
        // found.
        if (std::sscanf(line.c_str() + at + 7, "%lf x %lf", &w, &h) != 2) return {};
        auto trim = [](double v) {
            std::ostringstream out;
            // Rounded to two decimals and printed without trailing zeros, so 595.276 becomes
            // "595.28" and 612.0 becomes "612".
            out << std::round(v * 100) / 100;
            return out.str();
        };
        return trim(w) + " x " + trim(h);
    }
    return {};
}

std::string poppler_text(const std::filesystem::path& pdf, int first, int last) {
    std::vector<std::string> argv{"pdftotext", "-q"};
    // A value of 0 or less leaves the flag out, so pdftotext uses its own default page range.
    if (first > 0) argv.insert(argv.end(), {"-f", std::to_string(first)});
    if (last > 0) argv.insert(argv.end(), {"-l", std::to_string(last)});
    argv.insert(argv.end(), {pdf.string(), "-"});
    // "-" sends the text to stdout; because stderr is merged into the same pipe, -q keeps tool
    // messages out of the returned text.
    return run_command(argv).output;
}

}  // namespace trovik::test
