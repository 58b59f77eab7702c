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
// Fails ("Could not decode content") on bytes that are not content: an unterminated string,
// array, dictionary or inline image, an unmatched closing delimiter, or an operator that no
// content uses (not 1 to 3 of the characters A-Z a-z 0-9 * ' ", outside a BX/EX section).
std::expected<std::vector<Operation>, std::string> decode_content(std::string_view bytes);

}  // namespace trovik::pdf
