#pragma once
// Content streams as a list of operations.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/model/object.hpp"

namespace trovik::pdf {

struct Operation {
    std::string op;
    std::vector<Object> operands;
    friend bool operator==(const Operation&, const Operation&) = default;
};

// The operations of decoded content bytes, in order; empty bytes give an empty list.
// An inline image (BI ... ID data EI) comes out as ONE operation "BI" whose operands are the
// parameter dictionary and the image bytes as a String.
// A part that does not parse (a stray delimiter, a bad hex string, an unterminated string or
// array, an operator PDF does not define outside a BX/EX section) is skipped with the operands
// before it. Fails ("Could not decode content") only when something was skipped and not one
// operator PDF defines was found: bytes that are not content.
std::expected<std::vector<Operation>, std::string> decode_content(std::string_view bytes);

}  // namespace trovik::pdf
