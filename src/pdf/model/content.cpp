#include "pdf/model/content.hpp"

namespace trovik::pdf {

std::expected<std::vector<Operation>, std::string> decode_content(std::string_view bytes) {
    if (bytes.empty()) return std::vector<Operation>{};
    return std::unexpected(std::string("Could not decode content"));
}

}  // namespace trovik::pdf
