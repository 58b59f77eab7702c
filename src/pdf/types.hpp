#pragma once
// Types shared by the document operations and their callers.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>

namespace trovik::pdf {

// A 1-based, inclusive page range. The list may hold invalid ranges; the split checks them.
struct PageRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const PageRange&, const PageRange&) = default;
};

// The output formats of a conversion.
enum class TargetFormat : std::uint8_t { Text = 0, Word = 1, Excel = 2 };

// Success, or the one message text the user will read.
using OperationResult = std::expected<void, std::string>;

}  // namespace trovik::pdf
