#pragma once
// The conversion commands of trovik-bench: convert-text, convert-word and convert-excel, each
// taking SRC OUT. The driver lists them in its usage and hands them their arguments.

#include <optional>
#include <span>
#include <string_view>

namespace trovik::bench {

struct ConvertCommand {
    std::string_view name;
    std::string_view arguments;
};

std::span<const ConvertCommand> convert_commands();

// Runs `name` with `args` when it is a convert command and returns the exit code: 0 on
// success, 1 after printing the failure on stderr, 2 after printing the usage for a wrong
// number of arguments. Nothing when `name` is no convert command.
std::optional<int> run_convert_command(std::string_view name, std::span<char* const> args);

}  // namespace trovik::bench
