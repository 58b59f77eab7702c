/*
 * Looks up a convert command by name, runs the matching conversion and turns its result into a
 * process exit code.
 */
#include "convert_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdio>

#include "pdf/converter.hpp"

namespace trovik::bench {

namespace {

using trovik::pdf::TargetFormat;

constexpr std::array<ConvertCommand, 3> commands{{
    {"convert-text", "SRC OUT"},
    {"convert-word", "SRC OUT"},
    {"convert-excel", "SRC OUT"},
}};
// Parallel to commands: the index that matches a name picks formats[i], so both tables must keep
// the same order.
constexpr std::array<TargetFormat, 3> formats{TargetFormat::Text, TargetFormat::Word, TargetFormat::Excel};

}  // namespace

std::span<const ConvertCommand> convert_commands() { return commands; }

std::optional<int> run_convert_command(std::string_view name, std::span<char* const> args) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].name != name) continue;
        // args[0] is SRC and args[1] is OUT, so exactly two are needed.
        if (args.size() != 2) {
            fmt::print(stderr, "usage: trovik-bench {} {}\n", commands[i].name, commands[i].arguments);
            return 2;
        }
        // Through the same guard the Convert button uses.
        auto result = trovik::pdf::run_conversion(formats[i], args[0], args[1]);
        if (!result) {
            fmt::print(stderr, "{}\n", result.error());
            return 1;
        }
        return 0;
    }
    // No command matched, so no exit code is chosen here.
    return std::nullopt;
}

}  // namespace trovik::bench
