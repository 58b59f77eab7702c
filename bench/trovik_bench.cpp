// trovik-bench: runs one document operation from the command line, for timing and for trying
// files by hand. Success exits 0; a failure prints the operation's message on stderr and exits
// 1; a malformed command line prints the usage and exits 2.
//
// Built twice: trovik-bench has every command; trovik-bench-pages (TROVIK_BENCH_PAGES_ONLY) has
// the page commands alone, so that it loads only the libraries they use (qpdf and zlib) and a
// timed merge or split is not charged for starting the text and picture libraries, which the
// window has loaded once, long before its first merge.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/merger.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#if !defined(TROVIK_BENCH_PAGES_ONLY)
#include "pdf/converter.hpp"
#include "pdf/creator.hpp"
#endif

namespace {

using Args = std::span<char* const>;
using trovik::pdf::PageRange;

constexpr int usage_exit = 2;

struct UsageError {};

// A failure carries the message printed on stderr.
using Outcome = std::expected<void, std::string>;

std::uint64_t parse_number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) throw UsageError{};
    return value;
}

Outcome page_count(Args args) {
    auto count = trovik::pdf::load_page_count(args[0]);
    if (!count) return std::unexpected(count.error());
    fmt::print("{}\n", *count);
    return {};
}

Outcome merge(Args args) {
    std::vector<std::filesystem::path> inputs(args.begin() + 1, args.end());
    return trovik::pdf::merge_pdfs(inputs, args[0]);
}

Outcome split(Args args) {
    std::vector<PageRange> ranges;
    for (std::string_view text : args.subspan(2)) {
        auto dash = text.find('-');
        if (dash == std::string_view::npos) throw UsageError{};
        ranges.push_back({parse_number(text.substr(0, dash)), parse_number(text.substr(dash + 1))});
    }
    auto written = trovik::pdf::split_pdf(args[0], ranges, args[1]);
    if (!written) return std::unexpected(written.error());
    return {};
}

Outcome reorder(Args args) {
    std::vector<std::uint64_t> order;
    std::string_view list = args[2];
    for (std::size_t at = 0; at <= list.size();) {
        auto comma = std::min(list.find(',', at), list.size());
        order.push_back(parse_number(list.substr(at, comma - at)));
        at = comma + 1;
    }
    return trovik::pdf::reorder_pages(args[0], order, args[1]);
}

#if !defined(TROVIK_BENCH_PAGES_ONLY)
Outcome create(Args args) {
    std::vector<std::filesystem::path> inputs(args.begin() + 1, args.end());
    return trovik::pdf::create_pdf(inputs, args[0]);
}

// SRC OUT through the same guard the Convert button uses.
template <trovik::pdf::TargetFormat format>
Outcome convert(Args args) {
    return trovik::pdf::run_conversion(format, args[0], args[1]);
}
#endif

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::size_t min_args;
    std::size_t max_args;
    Outcome (*run)(Args);
};

constexpr std::size_t any = SIZE_MAX;

constexpr Command commands[] = {
    {"pagecount", "FILE", 1, any, page_count},
    {"merge", "OUT IN1 IN2...", 3, any, merge},
    {"split", "SRC FOLDER START-END...", 3, any, split},
    {"reorder", "SRC OUT P1,P2,...", 3, any, reorder},
#if !defined(TROVIK_BENCH_PAGES_ONLY)
    {"create", "OUT IN...", 2, any, create},
    {"convert-text", "SRC OUT", 2, 2, convert<trovik::pdf::TargetFormat::Text>},
    {"convert-word", "SRC OUT", 2, 2, convert<trovik::pdf::TargetFormat::Word>},
    {"convert-excel", "SRC OUT", 2, 2, convert<trovik::pdf::TargetFormat::Excel>},
#endif
};

#if defined(TROVIK_BENCH_PAGES_ONLY)
constexpr std::string_view program = "trovik-bench-pages";
#else
constexpr std::string_view program = "trovik-bench";
#endif

int usage() {
    std::fputs("usage:\n", stderr);
    for (const auto& command : commands) {
        fmt::print(stderr, "  {} {} {}\n", program, command.name, command.arguments);
    }
    return usage_exit;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string_view name = argv[1];
    for (const auto& command : commands) {
        if (command.name != name) continue;
        Args args(argv + 2, static_cast<std::size_t>(argc - 2));
        if (args.size() < command.min_args || args.size() > command.max_args) return usage();
        try {
            if (auto outcome = command.run(args); !outcome) {
                fmt::print(stderr, "{}\n", outcome.error());
                return 1;
            }
        } catch (const UsageError&) {
            return usage();
        }
        return 0;
    }
    return usage();
}
